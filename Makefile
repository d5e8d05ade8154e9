# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
# A test that hangs fails after 15 minutes instead of holding the run up.
CTEST = ctest --output-on-failure --timeout 900 -j $(JOBS)

.PHONY: all bootstrap bootstrap-build linux linux-asan linux-release mingw32 mingw64 test test-linux test-asan test-wine test-wine32 \
        test-wine32-emulated test-wine64 demo dist clean test-valgrind test-fuzz fuzz bench install

all: linux

# Everything the builds and tests need (Wine and its 32-bit half, the cross compilers, the test
# tools); bootstrap-build: only what building mardel, the plug-in and the man page needs, for
# `make demo` and `make install`.
bootstrap:
	@./scripts/bootstrap

bootstrap-build:
	@./scripts/bootstrap --build

build/%/CMakeCache.txt:
	cmake --preset $* >/dev/null

# A tree that `make demo` or `make install` configured before GoogleTest was installed is
# configured again, now with the tests.
linux linux-asan linux-release mingw32 mingw64: %: bootstrap build/%/CMakeCache.txt
	@if grep -q '^TARVO_TESTS_WITHOUT_GTEST:INTERNAL=ON' build/$*/CMakeCache.txt; then cmake --preset $* >/dev/null; fi
	cmake --build build/$* -j $(JOBS)

# The sample store on 127.0.0.1, the sample dictionaries and codes, looked up by mardel.
demo: bootstrap-build build/linux/CMakeCache.txt
	cmake --build build/linux --target mardel -j $(JOBS)
	build/linux/host/mardel demo

# The tree `make demo` shares: one without tests fails rather than passes.
test-linux: linux
	cd build/linux && $(CTEST) --no-tests=error

test-asan: linux-asan
	cd build/linux-asan && ASAN_OPTIONS=detect_leaks=1 $(CTEST)

# The Windows suite on the product's own build (mingw32: the DLL `make dist` ships) under 32-bit
# Wine, compared with the Linux build. Its exports, and those of its test hosts, are checked on
# any machine. A machine that cannot run 32-bit programs natively runs the suite on the x86_64
# build under 64-bit Wine instead, and says that the i686 suite was skipped and why; where 32-bit
# programs run through a user-mode emulator it then runs the product DLL's own sample batch and
# stop-button batch there (test-wine32-emulated: a few minutes, each Wine process taking about one).
test-wine: linux mingw32
	cd build/mingw32 && $(CTEST) -L pe
	@if why=$$(./scripts/can-run-i686); then \
	  $(MAKE) test-wine32; \
	else \
	  $(MAKE) test-wine64; status=$$?; \
	  echo "SKIPPED: the i686 Windows suite (the product DLL under 32-bit Wine): $$why; ran it on x86_64 instead"; \
	  if emulated=$$(./scripts/can-run-i686 --emulated); then \
	    $(MAKE) test-wine32-emulated || status=1; \
	  else \
	    echo "SKIPPED: the product DLL's batches under emulation: $$emulated"; \
	  fi; \
	  exit $$status; \
	fi

test-wine32: linux mingw32
	cd build/mingw32 && $(CTEST) -L wine

test-wine32-emulated: linux mingw32
	cd build/mingw32 && $(CTEST) -L i686-emulated

test-wine64: linux mingw64
	cd build/mingw64 && $(CTEST) -L wine

# The end-to-end batch once under valgrind memcheck (two batches in one process).
test-valgrind: linux
	./scripts/valgrind-batch build/linux

# Every fuzz target over its saved cases, then a fixed number of runs from a fixed seed: the same
# check on every machine (clang, AddressSanitizer + UBSan; builds build/fuzz).
test-fuzz: bootstrap
	./scripts/fuzz --gate

# Every fuzz target for 10 minutes or 5 million executions, one after the other.
fuzz: bootstrap
	./scripts/fuzz 600 5000000

test: test-linux test-asan test-valgrind
	@$(MAKE) test-wine
	@if [ "$$CI" = true ]; then $(MAKE) test-fuzz; fi

# mardel and the plug-in in $(PREFIX)/bin (side by side, as mardel finds it), the sample in
# $(PREFIX)/share/tarvo, the man page in $(PREFIX)/share/man/man1 and the bash completion in
# $(PREFIX)/share/bash-completion/completions, from the build tree of `make demo`: only these are
# built, and nothing of Wine is installed.
PREFIX ?= /usr/local
install: bootstrap-build build/linux/CMakeCache.txt
	cmake --build build/linux --target mardel tarvo mardel_man -j $(JOBS)
	cmake --install build/linux --prefix $(PREFIX)

# The product for Windows users: tarvo.dll, tarvo-doctor.exe, a sample tarvo.ini and the install text.
VERSION := $(shell grep -m1 -o 'tarvo VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
# The DLL is the one of the mingw32 build tree the Wine tests run: same preset, same flags.
# tarvo-doctor.exe, the store check for the people who run the DLL, goes beside it; tarvo.ini is
# Shift-JIS, as the DLL reads it on Windows.
dist: bootstrap build/mingw32/CMakeCache.txt
	cmake --build build/mingw32 --target tarvo tarvo_doctor -j $(JOBS)
	python3 tests/windows/check_exports.py build/mingw32/host/tarvo.dll
	rm -rf build/dist && mkdir -p build/dist/tarvo
	cp build/mingw32/host/tarvo.dll build/mingw32/host/tarvo-doctor.exe build/dist/tarvo/
	iconv -f UTF-8 -t CP932 -o build/dist/tarvo/tarvo.ini tarvo.ini.sample
	sed -i 's/$$/\r/' build/dist/tarvo/tarvo.ini
	# Kept as Notepad on a Japanese Windows reads it: UTF-8 with a byte-order mark, CR LF.
	cp packaging/INSTALL.txt build/dist/tarvo/INSTALL.txt
	cd build/dist && zip -q -X -r tarvo-$(VERSION)-win32.zip tarvo
	@echo build/dist/tarvo-$(VERSION)-win32.zip

# The benchmarks of BENCHMARKS.md, on the release build. Several minutes; they time, never judge.
BENCHES = page_bench dictionaries_bench batch_bench
bench: linux-release
	@for b in $(BENCHES); do echo "== $$b"; build/linux-release/bench/$$b --benchmark_color=false || exit 1; done

clean:
	rm -rf build
