# The two set-up commands: `make run` builds and starts the program in a scratch folder,
# `make test` installs what is missing, builds and runs every test.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
PACKAGES := cmake make g++ libgtest-dev libgmock-dev libvterm-dev pkg-config clang libclang-rt-14-dev time
# The peers the benchmarks measure the program against.
BENCH_PACKAGES := mawk gawk perl sed coreutils grep

.PHONY: all build run test deps asan-test fuzz-smoke bench format clean

all: build

# The program alone needs nothing beyond a C++20 compiler and CMake.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vornsdf

# A scratch folder with copies of the sample files, so every operation can be tried at once.
run: build
	mkdir -p $(BUILD)/try
	cp -n examples/*.SDF examples/*.UP $(BUILD)/try/ 2>/dev/null || true
	cd $(BUILD)/try && ../vornsdf

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer, UBSan and leak checking.
asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Each fuzz target briefly over its seed corpus, so a regression shows.
fuzz-smoke: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for src in fuzz/*_fuzz.cpp; do \
	  [ -f "$$src" ] || continue; name=$$(basename $$src .cpp); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name; \
	  echo "fuzzing $$name"; \
	  $(FUZZ_BUILD)/$$name -max_total_time=$${FUZZ_SECONDS:-10} -timeout=10 \
	    -print_final_stats=0 -artifact_prefix=$(FUZZ_BUILD)/ \
	    $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name 2>$(FUZZ_BUILD)/$$name.log \
	    || { tail -n 60 $(FUZZ_BUILD)/$$name.log; exit 1; }; \
	  grep -h '^Done' $(FUZZ_BUILD)/$$name.log; \
	done

# The table of every job beside its limit and its strongest peer; QUICK=1 for a short one.
bench: build
	$(MAKE) --no-print-directory deps PACKAGES= EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	bash bench/run.sh

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'bench/*.cpp')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
