# Lumivarrent: `make run` sets up and starts the application, `make test` sets up and runs
# every test. Both install what is missing first (Debian packages and npm, see scripts/setup.sh).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
NATIVE_DIR := build/native
FUZZ_DIR := build/fuzz
# Debian's emscripten optimizer resolves its node modules from here.
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup native wasm ui host run test data fuzz bench screenshots clean backend

all: ui native

setup:
	@bash scripts/setup.sh $(SETUP_ARGS)

# The host embeds ui/dist, so the page is built first.
native: ui
	@# Configured once; the build re-runs cmake itself when a CMakeLists changes.
	@[ -f $(NATIVE_DIR)/build.ninja ] || cmake -S . -B $(NATIVE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(NATIVE_DIR) -j $(JOBS)

wasm: setup
	@JOBS=$(JOBS) bash scripts/build-wasm.sh

# ui/dist, which build/native embeds and the tests use, is the page without a backend; `make run`
# builds its own page for its backend.
ui: wasm
	@bash scripts/copy-sprites.sh
	@LUMIVARRENT_SUPABASE_URL= LUMIVARRENT_SUPABASE_KEY= bash scripts/build-ui.sh

# The library is instrumented for coverage too, so libFuzzer can steer into the readers.
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMI_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link" >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS)

data:
	@python3 tools/gen-data/gen_data.py

# Starts the local backend (unless LUMIVARRENT_SUPABASE_URL/_KEY name a hosted project) and the
# application built for it (page in ui/dist-app, host in build/app).
# Its setup adds the fonts the window needs; core.wasm, the sprites and the page are brought up
# to date by run.sh while the local backend starts.
run: SETUP_ARGS := --runtime
run: setup
	@JOBS=$(JOBS) bash scripts/run.sh

test: native
	@bash scripts/test.sh

bench: native
	@bash scripts/bench.sh

# The local backend for development and tests, in the foreground: prints its URL and publishable
# key; Ctrl-C stops it and its PostgreSQL cluster.
backend: setup
	@cd backend/local && npx tsc -p .
	@node backend/local/dist/src/main.js

screenshots: ui
	@bash scripts/screenshots.sh

clean:
	rm -rf build ui/dist ui/dist-app ui/dist-cloud-e2e ui/dist-run-bench ui/src/core/wasm
