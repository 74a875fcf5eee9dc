# The two set-up commands of the README:
#   make run [ROM=path/to/rom.sfc]   optimised build, then start korvalen
#   make test                        sanitizer build, then every test (and the
#                                    window-capable ones again under Xvfb)
# `make run ROM=... OWN_ROM=1` translates the game's code from that ROM (the
# build then declares its identity), `OWN_ROM=0` from the reconstructed test
# image again; without OWN_ROM the build keeps what it was configured with.
# `make run NO_BUILD=1 KORVALEN=PROGRAM` starts another program without the
# build (the tests check the run rule that way, without apt-get).
JOBS ?= $(shell nproc)
ROM ?=
KORVALEN ?= ./build/release/korvalen
NO_BUILD ?=
OWN_ROM ?=
# The ROM path and the program reach the recipe through the environment, as
# they were given: spaces, quotes and $ in a path stay part of it.
export KVL_RUN_ROM := $(value ROM)
export KVL_RUN_PROGRAM := $(value KORVALEN)

.PHONY: run test build-release build-test

# Each step runs through tools/phase.sh, which prints its wall time.
PHASE := tools/phase.sh

# The ROM to translate reaches cmake as one argument (a relative path is
# taken from the source tree, as the program takes ROM).
GUEST_ROM_ARG := $(if $(filter 1,$(OWN_ROM)),"-DKVL_GUEST_ROM:FILEPATH=$$KVL_RUN_ROM",$(if $(filter 0,$(OWN_ROM)),-DKVL_GUEST_ROM:FILEPATH=))

build-release:
	@if [ "$(OWN_ROM)" = 1 ] && [ -z "$$KVL_RUN_ROM" ]; then \
	  echo "make run: OWN_ROM=1 translates the game's code from the ROM you give:"; \
	  echo "    make run ROM=/path/to/korvalen.sfc OWN_ROM=1"; \
	  exit 2; \
	fi
	./$(PHASE) packages ./tools/deps.sh
	./$(PHASE) configure cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_TESTS=OFF $(GUEST_ROM_ARG)
	./$(PHASE) build cmake --build build/release -j $(JOBS)

# Without ROM the program looks for its cached ROM; when it finds none it
# prints its usage and ends with exit code 1, and the rule then says how to
# give one instead of failing.
run: $(if $(NO_BUILD),,build-release)
	@if [ ! -x "$$KVL_RUN_PROGRAM" ]; then \
	  echo "korvalen: there is no program $$KVL_RUN_PROGRAM yet."; \
	  exit 1; \
	fi; \
	if [ -n "$$KVL_RUN_ROM" ]; then \
	  exec "$$KVL_RUN_PROGRAM" "$$KVL_RUN_ROM"; \
	fi; \
	status=0; "$$KVL_RUN_PROGRAM" || status=$$?; \
	if [ $$status -eq 1 ]; then \
	  echo "make run: korvalen ended with exit code 1. When it found no ROM, give one:"; \
	  echo "    make run ROM=/path/to/korvalen.sfc"; \
	  exit 0; \
	fi; \
	exit $$status

build-test:
	./$(PHASE) packages ./tools/deps.sh
	./$(PHASE) configure cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DKVL_BUILD_TESTS=ON -DKVL_WERROR=ON
	./$(PHASE) build cmake --build build/test -j $(JOBS)

# Every test runs without a display (a desktop's own is left out, so no
# window of a test shows on it); then the tests of the areas whose programs
# open windows (the host with its presenters and in-game menu, the launcher)
# run once more under a virtual display, where a test that waits on a
# window, or passes only without a display, fails. The tests of the other
# areas that need an X server start one of their own, and so do the window
# tests labelled own_display, which the second pass leaves out (run under
# another display they run just as in the first). The rebuild's end-to-end
# test, a build more than a window, runs once. Both passes run
# two tests a core: many tests wait on children, windows, sockets or a
# quiet spell more than they compute (one test a core left about a third of
# two cores idle), and the timeouts are minutes, not seconds.
TEST_JOBS := $$(( $(JOBS) * 2 ))
DISPLAY_LABELS := ^(host|launcher)$$
test: build-test
	cd build/test && ../../$(PHASE) tests env -u DISPLAY -u WAYLAND_DISPLAY ctest --output-on-failure -j $(TEST_JOBS) --timeout 600
	cd build/test && ../../$(PHASE) display xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure \
	  -j $(TEST_JOBS) --timeout 600 -L '$(DISPLAY_LABELS)' -LE '^(rebuild_e2e|own_display)$$'
