# The two commands: `make demo` and `make test`. Each does its own set-up.
BUILD    ?= build
SANITIZE ?= build-sanitize
JOBS     ?= $(shell nproc)
# Where `make install` puts the core's headers, libraries, CMake package and pkg-config file.
PREFIX   ?= /usr/local
# The plain build's tests run two to a core: many of them spend their time
# waiting (on servers' idle times, peers, time-outs), not computing. The
# sanitizer build's few shards compute all the time: one to a core.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
WERROR   ?= OFF
# OFF leaves the benchmarks out of the build (CI: they are built and run by `make bench`).
BENCH    ?= ON
CCACHE   := $(shell command -v ccache 2>/dev/null)
# ccache keys on paths relative to the checkout and not on the build folder,
# so that a second clone in another folder hits the objects of the first.
export CCACHE_BASEDIR  ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
export CCACHE_MAXSIZE  ?= 8G
CONFIGURE = cmake -S . -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_WERROR=$(WERROR) -DTAVIK_BENCH=$(BENCH) $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

.PHONY: demo test build deps install uninstall sanitize stress bench clean format-check

demo: build
	./$(BUILD)/examples/demo examples/shop.kqm
	PYTHONPATH=$(BUILD)/python /usr/bin/python3 examples/demo.py

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

build: deps
	@[ -f $(BUILD)/build.ninja ] || $(CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@scripts/install-deps

# Builds only what it installs (the core's two libraries), not the tests.
install: deps
	@[ -f $(BUILD)/build.ninja ] || $(CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS) --target tavik tavik_sqlite3
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the latest `make install` of $(BUILD) wrote (its install manifest).
uninstall:
	cmake --build $(BUILD) --target uninstall

sanitize: deps
	@[ -f $(SANITIZE)/build.ninja ] || $(CONFIGURE) -B $(SANITIZE) -DTAVIK_SANITIZE=ON -DTAVIK_BENCH=OFF
	cmake --build $(SANITIZE) -j $(JOBS) --target tavik_tests tavik_python_tests
	cd $(SANITIZE) && ctest --output-on-failure -j $(JOBS)

# Long tests that `make test` runs only in short forms (TAVIK_STRESS set).
stress: build
	cd $(BUILD) && TAVIK_STRESS=1 ./tavik_tests --gtest_filter='*Stress*'
	./$(BUILD)/tools/stress_tool load 64 1000
	./$(BUILD)/tools/stress_tool kills 100
	@# hundreds of processes per case that end while daemon threads work in the module
	TAVIK_STRESS=1 PYTHONPATH=$(BUILD)/python /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python/test_exits.py

# Fails when any benchmark fails.
bench: build
	@# a build configured without the benchmarks (BENCH=OFF) gains them here
	@cmake -B $(BUILD) -DTAVIK_BENCH=ON > /dev/null && cmake --build $(BUILD) -j $(JOBS)
	@set -e; for b in $(BUILD)/bench/*; do if [ -x "$$b" ]; then "$$b"; fi; done
	@set -e; for s in bench/*.py; do if [ -f "$$s" ]; then PYTHONPATH=$(BUILD)/python TAVIK_TOOLS_DIR=$(BUILD)/tools /usr/bin/python3 "$$s"; fi; done

clean:
	rm -rf $(BUILD) $(SANITIZE) build-python

format-check:
	@scripts/check-format
