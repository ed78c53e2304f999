# Front door of the project: `make run` starts the program, `make test` runs
# every test. Both install what they need first (scripts/setup).

.PHONY: all setup build run test asan tsan bench clean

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

asan: setup
	$(call build_preset,asan)
	ctest --preset asan

tsan: setup
	$(call build_preset,tsan)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan

bench: build
	build/bin/velvo_bench
	build/bin/velvo_discovery_bench

clean:
	rm -rf build
