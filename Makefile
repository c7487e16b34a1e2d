# The two commands of the README: `make demo` and `make test`.
BUILD_DIR ?= build
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo clean

all: build

deps:
	scripts/install-deps native

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Only what the demo runs: the plug-in, the framework stand-in, the host and
# the simulated unit (the tests wait for `make test`).
DEMO_TARGETS := kt9_rs smdframework kt9-host kt9-sim

demo: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(DEMO_TARGETS)
	$(BUILD_DIR)/bin/kt9-host

clean:
	rm -rf $(BUILD_DIR)

# The layout of .clang-format and the checks of .clang-tidy, over what the
# build compiles.
.PHONY: lint

lint: configure
	scripts/install-deps lint
	scripts/lint $(BUILD_DIR)

# Hardening: the armhf target under emulation, sanitizers, fuzzing, packages.
# Each runs in a build directory of its own.
.PHONY: armhf-build test-armhf test-asan test-tsan fuzz fuzz-smoke package package-armhf test-package

ARMHF_DIR ?= build-armhf
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30
ARMHF_TOOLCHAIN := $(CURDIR)/cmake/toolchain-armhf.cmake
# GoogleTest built from Debian's sources with the cross compiler.
ARMHF_GTEST := $(CURDIR)/$(ARMHF_DIR)/googletest-root

$(ARMHF_GTEST)/lib/libgtest.a:
	cmake -S /usr/src/googletest -B $(ARMHF_DIR)/googletest -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=$(ARMHF_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_INSTALL_PREFIX=$(ARMHF_GTEST) -DCMAKE_POSITION_INDEPENDENT_CODE=ON
	cmake --build $(ARMHF_DIR)/googletest -j $(JOBS) --target install

armhf-build:
	scripts/install-deps armhf
	$(MAKE) $(ARMHF_GTEST)/lib/libgtest.a
	cmake -S . -B $(ARMHF_DIR) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(ARMHF_TOOLCHAIN) \
	  -DCMAKE_PREFIX_PATH=$(ARMHF_GTEST) $(CMAKE_ARGS)
	cmake --build $(ARMHF_DIR) -j $(JOBS)

# The end-to-end scripts start the tools as native programs, so they stay out
# (label e2e); everything else runs under qemu-arm.
test-armhf: armhf-build
	cd $(ARMHF_DIR) && ctest --output-on-failure -j $(JOBS) -LE e2e

test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT9_SANITIZE=address $(CMAKE_ARGS)
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKT9_SANITIZE=thread $(CMAKE_ARGS)
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS)

fuzz:
	scripts/install-deps fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKT9_SANITIZE=fuzzer -DKT9_BUILD_FUZZ=ON -DKT9_BUILD_TESTS=OFF -DKT9_BUILD_TOOLS=OFF \
	  $(CMAKE_ARGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target kt9_fuzz

fuzz-smoke: fuzz
	fuzz/run-smoke $(FUZZ_DIR)/bin $(FUZZ_SECONDS)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

# The service, man pages, completion and the three packages (also part of
# `make test`).
test-package: build
	cd $(BUILD_DIR) && ctest --output-on-failure -L package

package-armhf: armhf-build
	cd $(ARMHF_DIR) && cpack -G DEB

# Benchmarks: Release build of their own; the table goes to the terminal, the
# figures as JSON to $(BUILD_DIR)/bench-results.json, then the budgets and
# the instructions per round.
.PHONY: bench bench-build

BENCH_DIR ?= build-bench
BENCH_OUT ?= $(BUILD_DIR)/bench-results.json
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_min_time=0.2 --benchmark_display_aggregates_only=true

bench-build:
	scripts/install-deps native bench
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT9_BUILD_BENCH=ON \
	  -DKT9_BUILD_TESTS=OFF -DKT9_BUILD_TOOLS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target kt9_bench kt9_round_count

bench: bench-build
	mkdir -p $(dir $(BENCH_OUT))
	$(BENCH_DIR)/bin/kt9_bench $(BENCH_ARGS) --benchmark_out=$(BENCH_OUT) \
	  --benchmark_out_format=json
	bench/check-budgets $(BENCH_OUT)
	bench/count-instructions $(BENCH_DIR)

# The line bench: kt9-host polls kt9-sim --pace at 9600 baud over a pty; a
# poll cycle's wall time against the line's physical time. Then sweeps of
# kt9-host --site against external paced kt9-sim processes: 1, 4 and 16
# units at 9600 and 115200 baud, 4 with one silent, and the resident memory
# of 32 units on 4 lines. Printed and written to $(BUILD_DIR)/line-results.json.
.PHONY: bench-line

bench-line: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kt9-host kt9-sim kt9_rs kt9-line-floor
	bench/line-bench --bin $(BUILD_DIR)/bin --out $(BUILD_DIR)/line-results.json
	bench/line-sweeps --bin $(BUILD_DIR)/bin --examples examples --out $(BUILD_DIR)/line-results.json
