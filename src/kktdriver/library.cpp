// The shared library classic_json_tarnekx: the internal library kktdriver_core
// linked whole. The exported entry points of the JSON task layer live in the
// internal library next to the code they call.
