# The two commands: `make run` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# The release build: -O2 as RelWithDebInfo, without the debug info that
# nothing in `make run` or `make test` reads (it doubles the cost of compiling
# the tests). Configure a RelWithDebInfo build of your own to debug. The
# vectoriser weighs its loops as at -O3: -O2's cheapest cost model leaves
# pixel loops written for it scalar (moire removal on 25 MP: 2.9 s at plain
# -O2, 0.7 s with this).
OPT_FLAGS = -O2 -fvect-cost-model=dynamic -DNDEBUG
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=$(OPT_FLAGS)" \
	"-DCMAKE_C_FLAGS_RELEASE=$(OPT_FLAGS)"

.PHONY: all deps build build-asan run test clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	cmake -S . -B build -G Ninja $(RELEASE_FLAGS) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer. Line tables
# only (-g1): the sanitizers' reports name functions, files and lines, and the
# build stays near a sixth of its size with full debug info (every test and
# replay program links the whole library set).
ASAN_DEBUG_FLAGS = "-DCMAKE_CXX_FLAGS_DEBUG=-g1" "-DCMAKE_C_FLAGS_DEBUG=-g1"
build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON $(ASAN_DEBUG_FLAGS) $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)

run: build
	./build/bin/velluna

# The release tests run while the sanitizer build compiles; see scripts/test.sh.
test: build
	@bash scripts/test.sh $(JOBS)

clean:
	rm -rf build build-asan build-fuzz
