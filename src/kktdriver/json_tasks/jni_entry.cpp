// The Java native entry: the static method entry(String) of the class
// ru.pelvarin.tarnekx.ClassicJson runs one task, as kkt_driver::entry does.
// It does not touch the pending answer of kkt_driver::request.

#include "json_tasks/japi.h"

#include <jni.h>

#include <string>

extern "C" JNIEXPORT jstring JNICALL Java_ru_pelvarin_tarnekx_ClassicJson_entry(JNIEnv *env, jobject /*unused*/,
                                                                                jstring task)
{
    std::string text;
    if (task != nullptr) {
        // Modified UTF-8: a character beyond U+FFFF comes as two surrogate
        // sequences, which the strict parser refuses.
        const char *chars = env->GetStringUTFChars(task, nullptr);
        if (chars == nullptr)
            return nullptr; // out of memory: the exception is pending in Java
        text = chars;
        env->ReleaseStringUTFChars(task, chars);
    }
    const std::string answer = kkt_driver::entry(text);
    return env->NewStringUTF(answer.c_str());
}
