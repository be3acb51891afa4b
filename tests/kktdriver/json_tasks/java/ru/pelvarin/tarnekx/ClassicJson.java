// Calls the driver library's Java native entry the way a Java program does:
// the library's path is the first argument. Exits with 1 when an answer is
// not the expected one.
package ru.pelvarin.tarnekx;

public final class ClassicJson {
    public static native String entry(String task);

    private static final String SYSTEM_ERROR = "{\"code\":32775,\"message\":\"system error\",\"status\":\"failed\"}";

    private static boolean expect(String task, String expected) {
        String answer = entry(task);
        System.out.println(answer);
        if (!expected.equals(answer)) {
            System.err.println("task " + task + ": expected " + expected + ", got " + answer);
            return false;
        }
        return true;
    }

    public static void main(String[] args) {
        System.load(args[0]);
        boolean ok = expect("hello", SYSTEM_ERROR);
        // U+1F600 reaches the library as two surrogate sequences of modified
        // UTF-8, which the strict parser refuses.
        ok &= expect("{\"type\":\"test\",\"text\":\"\uD83D\uDE00\"}", SYSTEM_ERROR);
        System.exit(ok ? 0 : 1);
    }
}
