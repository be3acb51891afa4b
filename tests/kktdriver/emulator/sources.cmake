# The register emulator's sources, relative to this folder: the one list that
# the normal build and the fuzzing build (tests/kktdriver/fuzz) both compile.
set(KKTDRIVER_EMULATOR_SOURCES
  emuwire.h emuwire.cpp
  emustate.h emustate.cpp
  emudevice.h emudevice.cpp
  emulator.h emulator.cpp
  rawpeer.h rawpeer.cpp
)
