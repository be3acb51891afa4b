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

.PHONY: run
run: build
	@echo "The program cannot be started yet: only the core library exists." >&2
	@exit 1
