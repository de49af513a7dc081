# Front door for building, running and testing Gobble. The CMake project does the real work and
# CMakePresets.json names its builds; this file only picks the preset each target uses.
SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
.NOTPARALLEL:

# The presets fix the build directories: build/ (release, ci) and build-asan/ (asan, asan-ci).
override BUILD_DIR := build
override ASAN_DIR := build-asan
FUZZ_DIR ?= build-fuzz/game
FUZZ_SECONDS ?= 60
CRASH_RUNS ?= 50
# `make balance`: bot lives per column (seeds 1 to N) and another build's binary to compare with.
N ?= 200
BASE ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 4)
ARGS ?=

# Optimised, but with symbols so that a crash or a profile still names the code. Under CI every
# warning is an error.
PRESET := $(if $(CI),ci,release)
ASAN_PRESET := $(if $(CI),asan-ci,asan)
# The test binaries run under the sanitizers while the build lists their tests, too.
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Configures DIR with PRESET unless it is already configured with that preset since the presets
# file last changed.
# $(1): preset, $(2): its build directory.
define configure
	@if [[ ! -f $(2)/CMakeCache.txt || "$$(cat $(2)/.gobble-preset 2>/dev/null)" != "$(1)" || CMakePresets.json -nt $(2)/.gobble-preset ]]; then \
	  cmake --preset $(1) && echo "$(1)" > $(2)/.gobble-preset; \
	fi
endef

.PHONY: all build setup run test test-asan crash-safety fuzz bench sounds sheet balance clean help

all: build

help:
	@echo "make run    install what is missing, build, and start the game (ARGS=\"--seed 3\" passes options)"
	@echo "make test   install what is missing, build, run every test, $(CRASH_RUNS) kill -9 runs, then the tests under ASan/UBSan"
	@echo "make fuzz   build the libFuzzer targets with clang and run each for FUZZ_SECONDS (default $(FUZZ_SECONDS))"
	@echo "make build  configure and build into $(BUILD_DIR)/"
	@echo "make bench  build and run the benchmarks"
	@echo "make balance N=200 [BASE=other/gobble]  bot lives over seeds 1..N with and without the lesson: $(BUILD_DIR)/balance/report.html"
	@echo "make sounds regenerate assets/audio with sox"
	@echo "make sheet  render every picture into $(BUILD_DIR)/assets_sheet.png"
	@echo "make install  install the game under PREFIX (default /usr/local; DESTDIR honoured)"
	@echo "make package  build a .deb with CPack and check it"
	@echo "make clean  remove the build directories"

setup:
	@scripts/setup.sh

build:
	$(call configure,$(PRESET),$(BUILD_DIR))
	cmake --build --preset $(PRESET) -j$(JOBS)

run:
	@$(MAKE) --no-print-directory setup
	@$(MAKE) --no-print-directory build
	BUILD_DIR=$(BUILD_DIR) scripts/run.sh $(ARGS)

test:
	@$(MAKE) --no-print-directory setup
	@$(MAKE) --no-print-directory build
	ctest --preset $(PRESET) -j$(JOBS)
	@$(MAKE) --no-print-directory crash-safety
	@$(MAKE) --no-print-directory test-asan

# Saves cut short by SIGKILL: the store must stay whole and hold one save (scripts/crash-safety.sh).
crash-safety:
	scripts/crash-safety.sh --runs $(CRASH_RUNS) --binary $(BUILD_DIR)/gobble

# The game's fuzz targets, then the server's where its script is there.
fuzz:
	@$(MAKE) --no-print-directory setup
	FUZZ_DIR=$(FUZZ_DIR) JOBS=$(JOBS) scripts/fuzz.sh $(FUZZ_SECONDS)
	@if [[ -x scripts/fuzz-server.sh ]]; then scripts/fuzz-server.sh $(FUZZ_SECONDS); fi

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer; any report fails the run.
test-asan:
	$(call configure,$(ASAN_PRESET),$(ASAN_DIR))
	$(SANITIZER_ENV) cmake --build --preset $(ASAN_PRESET) -j$(JOBS)
	ctest --preset $(ASAN_PRESET) -j$(JOBS)

# The benchmarks run from the release tree, built with the benchmarks and the programs they start.
bench:
	$(call configure,$(PRESET),$(BUILD_DIR))
	cmake --build --preset bench -j$(JOBS)
	@ran=0; \
	if [[ -x $(BUILD_DIR)/gobble_bench ]]; then $(BUILD_DIR)/gobble_bench; ran=1; fi; \
	for script in bench/*.sh; do \
	  if [[ -f "$$script" ]]; then echo "== $$script"; BUILD_DIR=$(BUILD_DIR) bash "$$script"; ran=1; fi; \
	done; \
	if [[ $$ran == 0 ]]; then echo "bench: no benchmarks are built yet (bench/*.cpp, bench/*.sh)"; fi

# Not part of `make test`: a report to read, not a pass or a fail.
balance:
	@$(MAKE) --no-print-directory setup
	@$(MAKE) --no-print-directory build
	$(BUILD_DIR)/gobble --balance $(N) --jobs $(JOBS) --balance-dir $(BUILD_DIR)/balance $(if $(BASE),--base $(BASE))

sounds:
	scripts/make_sounds.sh

sheet:
	scripts/contact_sheet.sh $(BUILD_DIR)/assets_sheet.png

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR) build-fuzz

# Installs the game, its assets, desktop entry, metainfo and icon under PREFIX, staged under DESTDIR
# when it is set (as a packager does); the game finds its assets at PREFIX/share/gobble/assets.
PREFIX ?= /usr/local
DESTDIR ?=
.PHONY: install package
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# A Debian package of the same files under /usr (CPack, into $(BUILD_DIR)/), then its file list and
# a check that its dependencies name every library the game needs.
package: build
	cd $(BUILD_DIR) && cpack -G DEB
	scripts/package-check.sh $(BUILD_DIR)
