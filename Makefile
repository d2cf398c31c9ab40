# The whole set-up in two commands on a fresh Debian 12 machine:
#   make run    installs what is missing, builds, starts the cat
#   make test   the same set-up, then every test (and the unit tests again
#               under AddressSanitizer and UndefinedBehaviorSanitizer, and
#               built with clang, and each fuzz target for a few seconds)
#   make fuzz   each fuzz target for FUZZ_SECONDS (default 60)

BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
# How long `make fuzz` runs each fuzz target, and `make test` (so that they
# keep building and running).
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan test-tsan test-clang fuzz-build fuzz test-fuzz bench measure package install clean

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

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan test-tsan test-clang test-fuzz

# The unit tests again, on the in-memory desktop, under the sanitizers.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DTAVI_SANITIZE=ON -DTAVI_BACKEND=none -DTAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit

# The threaded tests under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DTAVI_TSAN=ON -DTAVI_BACKEND=none -DTAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads --no-tests=ignore

# The unit tests built with clang (against libstdc++), so the code stays
# portable to the compiler macOS builds with.
test-clang: deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DTAVI_BACKEND=none -DTAVI_BENCHMARKS=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) -L unit

# The libFuzzer targets (fuzz/), with clang and the sanitizers.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DTAVI_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTAVI_BACKEND=none -DTAVI_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	./fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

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
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)
