# Build and test entry points. `make test` is what CI runs.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR)

# The program, from build/run/; ARGS are passed on (ARGS="--use-fullscreen").
.PHONY: run
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target appnv4App
	bash scripts/run.sh $(ARGS)

# Pictures of the screens in build/screens/ (not part of CI).
.PHONY: screens
screens: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target appnv4App tst_qml
	bash scripts/screens.sh
