# Build and test entry points. `make test` is what CI runs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test fuzz clean bench tsan asan soak
FUZZ_DIR ?= build-fuzz
BENCH_DIR ?= build-bench
TSAN_DIR ?= build-tsan
ASAN_DIR ?= build-asan

deps:
	bash scripts/install-deps.sh

# The program and the tests are compiled with clang 14 where it is installed
# (the fuzz targets need it too): it compiles this Qt-heavy tree in far less
# processor time and memory than GCC. NV_CXX=<compiler> chooses another.
NV_CXX ?= $(shell command -v clang++-14 || command -v c++)

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_CXX_COMPILER=$(NV_CXX)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz

# The whole suite N times (default 5) on two processors with ctest -j2, as a
# small CI machine runs it; prints every test that failed at least once.
# SOAK_CPUS=<list> chooses the processors (default 0,1).
N ?= 5
soak: build
	bash scripts/soak.sh $(BUILD_DIR) $(N)

# The driver library's fuzz targets (clang 14, libFuzzer, address and
# undefined-behaviour sanitizers), each run for 30 s.
fuzz: deps
	cmake -S tests/kktdriver/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	cd $(FUZZ_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR) $(BENCH_DIR) $(TSAN_DIR) $(ASAN_DIR)

# The whole test suite built with ThreadSanitizer in its own build folder
# (diagnostic, not part of `make test`): any report fails its test. Built
# with GCC and its runtime (libtsan): clang 14's runtime aborts on its own
# internal check in every process that starts a program (QProcess), so the
# tests that start one could never pass there.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_CXX_COMPILER=g++ -DNV_TSAN=ON -DNV_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The program, the QML tests and the window tests built with AddressSanitizer
# in their own build folder (diagnostic, not part of `make test`; leak checks
# off): any report fails its test. `make screens BUILD_DIR=build-asan` then
# makes the pictures with this build.
ASAN_TESTS = tst_qml tst_loginroad tst_kitchenroad tst_supportroad tst_servicemenuroad tst_settingsroad tst_languageroad tst_registerroad tst_programroad tst_appshell
asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_CXX_COMPILER=$(NV_CXX) -DNV_ASAN=ON -DNV_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS) --target appnv4App $(ASAN_TESTS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) \
		-R '^($(shell echo $(ASAN_TESTS) | tr ' ' '|'))$$'

# The kitchen benchmark, optimised, in its own build folder (not part of
# `make test`): prints one table for 10,000 and 100,000 dishes, then key to
# screen (on a virtual display of its own), terminal to terminal, the first
# synchronisation and received dishes applied a second (the peers' path
# beside the server's, on one processor), and one GOAL line per goal.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_CXX_COMPILER=$(NV_CXX) -DCMAKE_BUILD_TYPE=Release -DNV_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS) --target kitchenbench
	$(BENCH_DIR)/bench/kitchenbench

# The program, from build/run/; ARGS are passed on (ARGS="--use-fullscreen").
.PHONY: run
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target appnv4App
	bash scripts/run.sh $(ARGS)

# A live demo kitchen against the back-office stand-in on 127.0.0.1 (PIN
# 1234); VIEW=1 also serves the display over VNC on 127.0.0.1:5900. Its
# data folder under build/demo/ is kept between runs; FRESH=1 starts afresh.
.PHONY: demo
demo: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target appnv4App kitchenstandin
	VIEW=$(VIEW) FRESH=$(FRESH) bash scripts/demo.sh $(ARGS)

# Pictures of the screens in build/screens/ (not part of CI).
.PHONY: screens
screens: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target appnv4App tst_qml kitchenstandin
	ONLY="$(ONLY)" bash scripts/screens.sh
