# Front door of the project: `make run` starts the program, `make test` runs
# every test. Both install what they need first (scripts/setup).

.PHONY: all setup build run test package asan tsan bench screenshots fuzz fuzz-ci soak soak-ci windows-deps windows-check windows-package clean

all: build

# The packages, then the page that the program embeds.
setup:
	@scripts/setup
	@scripts/build-frontend

# configure-and-build PRESET
define build_preset
	cmake --preset $(1) >/dev/null
	cmake --build --preset $(1)
endef

build: setup
	$(call build_preset,release)

run: build
	build/bin/velvo-device-manager

test: setup
	$(call build_preset,debug)
	ctest --preset debug

# The Debian package and the RPM of the release build (packaging/linux/),
# copied to build/; lintian and rpmlint check them.
package: build
	cd build/release && cpack
	cp build/release/velvo-vuzo-device-manager_*.deb build/release/velvo-vuzo-device-manager-*.rpm build/
	lintian --fail-on error build/velvo-vuzo-device-manager_*.deb
	rpmlint -c packaging/linux/rpmlint.toml build/velvo-vuzo-device-manager-*.rpm

asan: setup
	$(call build_preset,asan)
	ctest --preset asan

tsan: setup
	$(call build_preset,tsan)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan

bench: build
	build/bin/velvo_bench
	build/bin/velvo_discovery_bench
	build/bin/velvo_app_bench
	build/bin/velvo_scan_bench
	bench/page/run.sh frontend/dist
	bench/batch-address.sh build/bin/velvo-device-manager-web build/bin/velvo-camsim build/bench-batch
	bench/startup/run.sh build/bin/velvo-device-manager-web build/bin/velvo-device-manager build/bin/velvo-camsim

# The page's main screens in German and English, as PNGs (root: the
# simulated cameras run in network namespaces).
screenshots: build
	scripts/screenshots build/bin/velvo-device-manager-web build/bin/velvo-camsim build/screenshots

# Coverage-guided fuzzing of everything the program reads from outside
# (tests/fuzz): clang 16 with libFuzzer, the address and undefined-behaviour
# sanitizers, in build/fuzz. Each target runs FUZZ_SECONDS (300 by default),
# one after the other; the table at the end says how far each one got.
FUZZ_SECONDS ?= 300
FUZZ_BUILD := build/fuzz
FUZZ_FLAGS := -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

fuzz: setup
	@scripts/setup-fuzz
	cmake -G Ninja -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-16 -DVELVO_FUZZ=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE= "-DCMAKE_CXX_FLAGS=$(FUZZ_FLAGS)" >/dev/null
	cmake --build $(FUZZ_BUILD) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run-fuzz $(FUZZ_BUILD)

# CI's short run: 30 s per target, enough to show a regression at once.
fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=30

# The settings file under sudden death: the browser-mode program in network
# namespaces, with cameras coming and going, killed with SIGKILL 1,000 times;
# then its memory and threads beside 1,000 cameras for SOAK_MINUTES (10).
# Root. soak-ci is CI's short run: 50 kills, no memory check, on the debug
# build that make test has already made (a release build only for this would
# cost CI several minutes).
SOAK_MINUTES ?= 10
SOAK_KILLS ?= 1000

soak: build
	build/bin/velvo_soak --kills $(SOAK_KILLS) --memory-minutes $(SOAK_MINUTES)

soak-ci: setup
	$(call build_preset,debug)
	build/debug/bin/velvo_soak --kills 50 --memory-minutes 0

# The backend, the application layer, browser mode and their unit tests
# cross-compiled for Windows (mingw-w64, cmake/mingw-w64-x86_64.cmake) and run
# under wine; then browser mode end to end under wine beside the Linux camera
# simulator (tests/e2e/run-windows-browser-mode.sh). See "Windows build" in the
# README. GoogleTest and nlohmann/json are first put into a prefix of the
# build's own (cmake/windows-deps).
WINDOWS_BUILD := build/windows
WINDOWS_CMAKE := cmake -G Ninja --toolchain $(CURDIR)/cmake/mingw-w64-x86_64.cmake
WINDOWS_DEPS := $(CURDIR)/$(WINDOWS_BUILD)/deps
# Unoptimised, with assertions, but without debug information: nothing is
# debugged under wine here, and with it the statically linked test program
# grows past 50 MB and its link becomes the slowest step.
WINDOWS_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0

windows-deps: setup
	@scripts/setup-windows
	$(WINDOWS_CMAKE) -S cmake/windows-deps -B $(WINDOWS_BUILD)/deps-build $(WINDOWS_FLAGS) \
	  -DCMAKE_INSTALL_PREFIX=$(WINDOWS_DEPS) >/dev/null
	cmake --build $(WINDOWS_BUILD)/deps-build
	cmake --install $(WINDOWS_BUILD)/deps-build >/dev/null

windows-check: export WINEPREFIX := $(CURDIR)/$(WINDOWS_BUILD)/wineprefix
windows-check: windows-deps
	$(WINDOWS_CMAKE) -S . -B $(WINDOWS_BUILD) $(WINDOWS_FLAGS) \
	  -DGTest_DIR=$(WINDOWS_DEPS)/lib/cmake/GTest -Dnlohmann_json_DIR=$(WINDOWS_DEPS)/share/cmake/nlohmann_json \
	  -DCPP_HTTPLIB_DIR=$(CURDIR)/$(WINDOWS_BUILD)/cpp-httplib \
	  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
	cmake --build $(WINDOWS_BUILD)
	cmake/run-windows-tests $(WINDOWS_BUILD)/bin/velvo_tests.exe
	cmake --preset debug >/dev/null
	cmake --build --preset debug --target velvo-camsim
	tests/e2e/run-windows-browser-mode.sh $(WINDOWS_BUILD)/bin/velvo-device-manager-web.exe build/debug/bin/velvo-camsim \
	  $(WINDOWS_BUILD)/e2e
	tests/windows/installer.sh $(WINDOWS_BUILD)

# The Windows installer (packaging/windows/): the programs cross-compiled
# optimised, stripped and without the tests in build/windows-release, and from them an
# MSI made with wixl, build/velvo-vuzo-device-manager-<version>-x64.msi.
WINDOWS_RELEASE_BUILD := build/windows-release
VERSION_TEXT := $(shell head -n1 VERSION)

windows-package: windows-deps
	$(WINDOWS_CMAKE) -S . -B $(WINDOWS_RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s \
	  -Dnlohmann_json_DIR=$(WINDOWS_DEPS)/share/cmake/nlohmann_json \
	  -DCPP_HTTPLIB_DIR=$(CURDIR)/$(WINDOWS_BUILD)/cpp-httplib >/dev/null
	cmake --build $(WINDOWS_RELEASE_BUILD)
	packaging/windows/make-msi $(WINDOWS_RELEASE_BUILD) $(VERSION_TEXT) build/velvo-vuzo-device-manager-$(VERSION_TEXT)-x64.msi

clean:
	rm -rf build
