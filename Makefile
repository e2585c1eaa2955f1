# The two set-up commands: `make run` builds and starts the program in a scratch folder,
# `make test` installs what is missing, builds and runs every test.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
CLANG_BUILD := build-clang
RELEASE_BUILD := build-release
CROSS_BUILD := build-aarch64
PACKAGES := cmake make g++ libgtest-dev libgmock-dev libvterm-dev pkg-config clang libclang-rt-14-dev time \
  mandoc dpkg-dev file locales
# The terminal tests show the screen in this locale too (made by `deps` when it is missing).
LATIN1_LOCALE := en_US.ISO-8859-1
# `make install PREFIX=/usr DESTDIR=/tmp/root`
PREFIX ?= /usr/local
DESTDIR ?=
# The peers the benchmarks measure the program against.
BENCH_PACKAGES := mawk gawk perl sed coreutils grep
# The aarch64 cross compiler and the user-mode emulator that runs what it builds.
CROSS_PACKAGES := g++-aarch64-linux-gnu qemu-user

.PHONY: all build run test deps asan-test clang-test release-check cross-test fuzz-smoke bench \
  format format-check commit-check clean install package lint-man install-check \
  package-check

all: build

# The program alone needs nothing beyond a C++20 compiler and CMake.
build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vornsdf vornsdf_manual

# A scratch folder with fresh copies of the sample files and nothing of an earlier try, so the
# README's steps work every time in the order given.
run: build
	rm -rf $(BUILD)/try
	mkdir -p $(BUILD)/try
	cp examples/*.SDF examples/*.UP $(BUILD)/try/
	cd $(BUILD)/try && ../vornsdf

# The program in $(DESTDIR)$(PREFIX)/bin, its manual in $(DESTDIR)$(PREFIX)/share/man/man1.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# A Debian package of the program and its manual in $(BUILD)/, its dependencies found by
# dpkg-shlibdeps.
package: build
	cd $(BUILD) && cpack -G DEB

lint-man:
	mandoc -Tlint -W warning doc/vornsdf.1
	groff -ww -z -man doc/vornsdf.1

# Installed into a scratch root, the program runs from there: its version is the project's, a
# size test of the sample works, and its manual page reads.
install-check:
	@set -e; root=$$(mktemp -d); try=$$(mktemp -d); \
	$(MAKE) --no-print-directory install DESTDIR=$$root PREFIX=/usr; \
	version=$$(sed -n 's/^project(vornsdf VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt); \
	test "$$($$root/usr/bin/vornsdf --version)" = "vornsdf $$version"; \
	$$root/usr/bin/vornsdf --version; \
	cp examples/PARTS.SDF $$try/; (cd $$try && $$root/usr/bin/vornsdf PARTS.SDF /T); \
	man -l $$root/usr/share/man/man1/vornsdf.1.gz | grep -q 'rewrite the byte columns'; \
	rm -rf $$root $$try; echo "install-check: the installed program runs"

# The package is built and its files listed.
package-check: package
	dpkg-deb --info $(BUILD)/vornsdf_*.deb
	@set -e; files=$$(dpkg-deb --contents $(BUILD)/vornsdf_*.deb); echo "$$files"; \
	echo "$$files" | grep -q ' ./usr/bin/vornsdf$$'; \
	echo "$$files" | grep -q ' ./usr/share/man/man1/vornsdf.1.gz$$'

deps:
	@missing=""; for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	fi
	@if [ -n "$(LATIN1_LOCALE)" ] && ! locale -a 2>/dev/null | grep -qix 'en_US.iso88591'; then \
	  echo "making the locale $(LATIN1_LOCALE)"; \
	  localedef -i en_US -f ISO-8859-1 $(LATIN1_LOCALE); \
	fi

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_TESTS=ON -DVORN_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer, UBSan and leak checking.
asan-test: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON -DVORN_WERROR=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The suite built by clang++ too, warnings as errors; the tests that run in-process run again.
clang-test: deps
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON >/dev/null
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|fuzz'

# The program as a release builds it, g++ at -O3, warnings as errors: the optimiser's own
# warnings show only here.
release-check: deps
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_WERROR=ON >/dev/null
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

# A cross build for aarch64 whose tests run under qemu-user, so that the portable paths (no
# AVX2) are proved on a second architecture; the tests that start the program start it under
# qemu too. GoogleTest is built from the sources libgtest-dev ships. The terminal tests need
# libvterm, which has no aarch64 build here, so they are left out. So are tests that the
# emulated system cannot hold: qemu-user does not mark the program it runs as busy the way the
# kernel does (so opening it for writing is not refused), and the cross C library has no iconv
# modules, only its built-in UTF-8 and ASCII (so no single-byte character set can be made).
space := $(subst ,, )
CROSS_LEFT_OUT := RecordFileTest\.RefusedFilesAndMissingPaths \
  TerminalCharset\.WhatASetLacksBecomesTheNearestCharacter \
  TerminalCharset\.KeysOfASingleByteSetBecomeTheCodePageLetters
cross-test: deps
	$(MAKE) --no-print-directory deps PACKAGES= LATIN1_LOCALE= EXTRA_PACKAGES="$(CROSS_PACKAGES)"
	cmake -S . -B $(CROSS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON -DVORN_E2E=OFF \
	  -DVORN_GTEST_SOURCES=/usr/src/googletest >/dev/null
	cmake --build $(CROSS_BUILD) -j $(JOBS)
	cd $(CROSS_BUILD) && ctest --output-on-failure -j $(JOBS) \
	  -E '^($(subst $(space),|,$(strip $(CROSS_LEFT_OUT))))$$'

# Each fuzz target briefly over its seed corpus, so a regression shows.
fuzz-smoke: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON \
	  -DVORN_WERROR=ON >/dev/null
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
	$(MAKE) --no-print-directory deps PACKAGES= LATIN1_LOCALE= EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	bash bench/run.sh

SOURCES = $$(git ls-files '*.cpp' '*.h')

format:
	clang-format -i $(SOURCES)

# Fails, naming each place, where a source differs from what the repository's .clang-format makes.
format-check:
	$(MAKE) --no-print-directory deps PACKAGES= LATIN1_LOCALE= EXTRA_PACKAGES=clang-format
	clang-format --dry-run -Werror $(SOURCES)

# Commit messages: a subject of 72 characters at most and a body that says why. Checks the
# commits after SINCE (say, the commit CI last saw), or else the last commit alone.
commit-check:
	.ci/commit-check $(SINCE)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(CLANG_BUILD) $(RELEASE_BUILD) $(CROSS_BUILD)
