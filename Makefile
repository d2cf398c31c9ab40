# The whole set-up in two commands on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, starts the cat
#   make test   the same set-up, then every test, then the unit tests again
#               built with clang under AddressSanitizer and
#               UndefinedBehaviorSanitizer (the same tree runs each fuzz target
#               for a few seconds) and the threaded ones under
#               ThreadSanitizer; prints how long each phase took
#   make fuzz   each fuzz target for FUZZ_SECONDS (default 60)

BUILD ?= build
# clang with the address and undefined-behaviour sanitizers and the fuzzer's
# coverage: the unit tests and the fuzz targets share it.
CLANG_BUILD ?= build-clang
TSAN_BUILD ?= build-tsan
# How long `make fuzz` runs each fuzz target, and `make test` (so that they
# keep building and running).
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PHASES = $(BUILD)/phase-times.tsv
PHASE = @./tools/phase $(PHASES)

.PHONY: all deps configure build run test test-release test-asan test-tsan test-clang clang-build tsan-build fuzz-build fuzz test-fuzz bench measure package install clean

all: build

deps:
	./tools/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/tavi

# The Debian package, in $(BUILD)/ (tavi_<version>_<arch>.deb).
package: build
	cmake --build $(BUILD) --target package

# Installs under PREFIX (default /usr/local), e.g. make install PREFIX=~/.local
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

test:
	@rm -f $(PHASES)
	$(PHASE) "packages" ./tools/install-deps
	$(PHASE) "build" $(MAKE) --no-print-directory configure-only build-only
	$(PHASE) "tests" ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(PHASE) "clang + sanitizers: build" $(MAKE) --no-print-directory clang-build-only
	$(PHASE) "clang + sanitizers: unit tests" ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) -L unit
	$(PHASE) "fuzz targets, $(FUZZ_SMOKE_SECONDS) s each" ./fuzz/run.sh $(CLANG_BUILD) $(FUZZ_SMOKE_SECONDS)
	$(PHASE) "thread sanitizer: build" $(MAKE) --no-print-directory tsan-build-only
	$(PHASE) "thread sanitizer: tests" ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads
	@./tools/phase $(PHASES) --report

.PHONY: configure-only build-only clang-build-only tsan-build-only
configure-only:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
build-only:
	cmake --build $(BUILD) -j $(JOBS)

# The unit tests built with clang (so the code stays portable to the
# compiler macOS builds with) under the address and undefined-behaviour
# sanitizers; the fuzz targets (fuzz/) build in the same tree.
clang-build-only:
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DTAVI_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DTAVI_BACKEND=none -DTAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(CLANG_BUILD) -j $(JOBS)

test-clang test-asan: clang-build
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) -L unit

clang-build fuzz-build: deps
	$(MAKE) --no-print-directory clang-build-only

fuzz: fuzz-build
	./fuzz/run.sh $(CLANG_BUILD) $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	./fuzz/run.sh $(CLANG_BUILD) $(FUZZ_SMOKE_SECONDS)

# The threaded tests under ThreadSanitizer. Only their programs are built:
# each threaded test is named after the program it runs.
tsan-build-only:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTAVI_TSAN=ON -DTAVI_BACKEND=none -DTAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target \
		$$(ctest --test-dir $(TSAN_BUILD) -N -L threads | sed -n 's/^ *Test *#[0-9]*: *//p')

tsan-build: deps
	$(MAKE) --no-print-directory tsan-build-only

test-tsan: tsan-build
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads

# What the running program costs beside oneko (CPU, wakeups, memory, start-up);
# prints one table. Not part of `make test`. MEASURE_FLAGS=--long runs the
# 30-minute session with cards.
MEASURE_FLAGS ?=
measure: build
	python3 tests/gtk/measure.py $(BUILD)/bin/tavi --bare $(BUILD)/bin/bare_window \
		--bare-web $(BUILD)/bin/bare_web --bench $(BUILD)/bin/studio_bench $(MEASURE_FLAGS)

bench: build
	for b in $(BUILD)/bin/*_bench; do $$b; done

clean:
	rm -rf $(BUILD) $(TSAN_BUILD) $(CLANG_BUILD) build-asan build-fuzz
