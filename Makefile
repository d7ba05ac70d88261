# Front door for building, running and testing the editor. Each target first installs any
# missing Debian packages it needs, so both commands work on a fresh Debian 12 or 13 machine:
# make run only what building and running need, make test also what the tests need.
SHELL := /bin/bash
MAKEFLAGS += --no-print-directory
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_number fuzz_limit_rule fuzz_name
SANITIZERS := -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

PREFIX ?= /usr/local

.PHONY: all deps test-deps configure build run test test-asan test-debian13 fuzz bench install uninstall package \
	format clean windows test-windows windows-installer windows-portable windows-source

all: build

deps:
	scripts/install-deps

test-deps:
	scripts/install-deps test

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Builds the editor alone, not the tests, the icons or the tools, and starts it.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kestrune-editor
	./$(BUILD_DIR)/kestrune-editor

test: test-deps build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Builds what is installed (the editor, its icons and documents; no tests) and installs it.
install: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kestrune-editor icons documents
	scripts/install-recorded install $(BUILD_DIR) $(PREFIX)

# Removes what the last make install put in place, by the list it wrote, and the folders it made.
uninstall:
	scripts/install-recorded uninstall $(BUILD_DIR) $(PREFIX)

# A .deb of the editor and its -dbgsym package in build-package/, built with Debian's hardening
# flags, with its dependencies taken from the libraries it links.
package:
	scripts/install-deps package
	scripts/package build-package

# Every test again, built with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer;
# not the packaging tests, which build the program their own way.
test-asan: test-deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZERS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZERS)"
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -LE packaging

# make test again in a Debian 13 system (a debootstrap chroot kept in build-debian13/; needs
# root): the build with its Qt and compiler, every test, the package and its checks.
test-debian13:
	scripts/debian13 test

# Each libFuzzer target for FUZZ_SECONDS, starting from the committed seeds; what it finds
# goes into build-fuzz/corpus, and a crash into build-fuzz/.
fuzz:
	scripts/install-deps fuzz
	CXX=clang++ cmake -S . -B build-fuzz -DKESTRUNE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	set -e; for target in $(FUZZ_TARGETS); do \
		seeds=fuzz/corpus/$${target#fuzz_}; found=build-fuzz/corpus/$${target#fuzz_}; \
		mkdir -p $$found; \
		echo "== $$target, $(FUZZ_SECONDS) s"; \
		build-fuzz/fuzz/$$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
			-artifact_prefix=build-fuzz/$$target- $$found $$seeds 2>&1 | tail -n 12; \
		test $${PIPESTATUS[0]} -eq 0; \
	done

# Start-up, memory, file calls and idle CPU against their targets; prints a table.
bench:
	scripts/bench

# The editor and its tests cross-built for Windows into build-windows/ (MinGW-w64, the Qt for
# Windows in ../shared/qt-windows-6.8), and every test program run there under Wine, with the
# installer's install, start and uninstall test.
windows:
	scripts/windows build

test-windows:
	scripts/windows test

# The Windows installer, build-windows/KestruneEditor-VERSION-setup.exe (NSIS). Given a
# distributor's certificate (SIGN_PKCS12=FILE.p12, and SIGN_PASSWORD_FILE=FILE, or SIGN_PASSWORD
# in the environment, for its password), the program, uninstaller and setup program are signed
# with it, and time-stamped with SIGN_TIMESTAMP_URL=... . The values reach the signing script as
# given, `$` and all: make would otherwise expand `$x` inside a password.
# A password on make's command line is refused: make's arguments show in ps to every user.
ifeq ($(origin SIGN_PASSWORD),command line)
$(error SIGN_PASSWORD on make's command line shows the password to every user of this machine (ps lists make's arguments); nothing was done. Put it in a file only you can read and give SIGN_PASSWORD_FILE=FILE, or set SIGN_PASSWORD in the environment)
endif
SIGNING := SIGN_PKCS12 SIGN_PASSWORD SIGN_PASSWORD_FILE SIGN_TIMESTAMP_URL
$(foreach name,$(SIGNING),$(eval override export $(name) := $$(value $(name))))
windows-installer: windows
	scripts/windows-installer build-windows

# The complete corresponding source of the Qt DLLs the Windows editor ships,
# build-windows/KestruneEditor-VERSION-qt-source.tar, to go with the setup program and the zip.
windows-source:
	scripts/install-deps windows
	scripts/windows-source build-windows

# The portable Windows editor, build-windows/KestruneEditor-VERSION-portable.zip: one folder that
# runs from anywhere and writes nothing beside itself.
windows-portable: windows
	scripts/windows-portable build-windows

# Formats every C++ file with the repository's .clang-format.
format:
	scripts/install-deps format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz build-bench build-package build-windows build-debian13
