# Plain entry points; everything else is CMake.
#   make run    set up, build, and run frost from the repository root
#   make test   set up, build, and run every test (unit, end-to-end, sanitized unit)

BUILD       ?= build
BUILD_ASAN  ?= build-asan
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup build run test test-unit test-sanitized test-debian13 clean

all: build

setup:
	scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/frost/frost

test: CMAKE_FLAGS += -DPROJECT_WARNINGS_AS_ERRORS=ON
test: build
	cd $(BUILD) && ctest --output-on-failure -j 4
	$(MAKE) test-sanitized

test-sanitized:
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DPROJECT_WARNINGS_AS_ERRORS=ON \
	      -DPROJECT_SANITIZE=ON -DPROJECT_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS) -LE e2e

# The whole suite again on libtcod 1.24 inside a Debian 13 root file system.
test-debian13:
	scripts/setup.sh --with-debian13
	scripts/debian13.sh test

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
