# Plain entry points; everything else is CMake.
#   make run            set up, build and run frost from the repository root
#   make test           set up, build and run every test (unit, end-to-end, sanitized unit, and
#                       frost's growth and drawing against the plain rule on the portable path)
#   make screenshots    make the README's pictures again (docs/*.png) from the build in build/
#   make build          only build, with what is installed (no set-up)
#   make test-debian13  the whole suite again on libtcod 1.24, inside a Debian 13 tree
#   make deb            the Debian package in build-deb/, checked with lintian
#   make deb-try        that, then installed, tested from / and purged (after make test)
#   make fuzz           build the fuzz targets with clang in build-fuzz/ and run each for
#                       FUZZ_SECONDS (default 60) of processor time; fails on any finding
# Each kind of build has its own directory, so the tests' -Werror never reaches `make run`'s.

BUILD       ?= build
BUILD_TEST  ?= build-test
BUILD_ASAN  ?= build-asan
BUILD_PORTABLE ?= build-portable
BUILD_FUZZ  ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CC     ?= clang
FUZZ_CXX    ?= clang++
JOBS        ?= $(shell nproc)
# The tests' Python is Debian's, which has the modules that scripts/setup.sh installs; `make test`
# requires it to have them, so that no end-to-end test is skipped for want of one.
PYTHON      ?= /usr/bin/python3
CMAKE_FLAGS ?=
CONFIGURE    = cmake -S . -DPython3_EXECUTABLE=$(PYTHON)

.PHONY: all setup build run test test-sanitized test-portable test-debian13 fuzz screenshots deb deb-try clean

all: build

setup:
	scripts/setup.sh

build:
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROJECT_BUILD_BENCHMARKS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: setup
	$(MAKE) build
	$(BUILD)/frost/frost

test: setup
	$(CONFIGURE) -B $(BUILD_TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROJECT_WARNINGS_AS_ERRORS=ON \
	      -DPROJECT_BUILD_BENCHMARKS=ON -DPROJECT_E2E_PYTHON=$(PYTHON) $(CMAKE_FLAGS)
	cmake --build $(BUILD_TEST) -j $(JOBS)
	cd $(BUILD_TEST) && ctest --output-on-failure -j 4
	$(MAKE) test-sanitized
	$(MAKE) test-portable

test-sanitized:
	$(CONFIGURE) -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DPROJECT_WARNINGS_AS_ERRORS=ON \
	      -DPROJECT_SANITIZE=ON -DPROJECT_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ctest --output-on-failure -j $(JOBS) -LE e2e

# frost's growth without its SSE2 paths, as Debian's builds for other processors compile it.
test-portable:
	$(CONFIGURE) -B $(BUILD_PORTABLE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPROJECT_WARNINGS_AS_ERRORS=ON \
	      -DPROJECT_PORTABLE_GROWTH=ON -DPROJECT_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_PORTABLE) -j $(JOBS) --target frost_tests
	cd $(BUILD_PORTABLE) && ctest --output-on-failure --no-tests=error -j $(JOBS) -R '^frost\.(GrowthEquivalence|RenderEquivalence|ScenarioDigest)\.'

# libFuzzer needs clang; the fuzzing build is of its own, so g++'s builds never see its flags.
fuzz: setup
	$(CONFIGURE) -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=$(FUZZ_CC) \
	      -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DPROJECT_BUILD_FUZZERS=ON -DPROJECT_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzzers
	fuzz/run.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

screenshots: build
	$(PYTHON) tests/e2e/frost_e2e.py --screenshot docs/frost-drag.png
	$(PYTHON) tests/e2e/glyphshow_glyphs_e2e.py --screenshot docs/glyphshow-boxes.png
	$(PYTHON) tests/e2e/glyphcat_e2e.py --screenshot docs/glyphcat-sunset.png

test-debian13:
	scripts/setup.sh --with-debian13
	scripts/debian13.sh test

deb:
	scripts/deb.sh

deb-try:
	BUILD_TEST=$(BUILD_TEST) scripts/deb.sh --try

clean:
	rm -rf $(BUILD) $(BUILD_TEST) $(BUILD_ASAN) $(BUILD_PORTABLE) $(BUILD_FUZZ) build-deb
