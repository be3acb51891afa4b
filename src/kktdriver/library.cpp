// The shared library classic_json_tarnekx: the internal library kktdriver_core
// linked whole. Its exports are kkt_driver::entry, kkt_driver::request and
// kkt_driver::response (json_tasks/dispatch.cpp) and the Java native entry
// (json_tasks/jni_entry.cpp); exports.map hides every other symbol.
