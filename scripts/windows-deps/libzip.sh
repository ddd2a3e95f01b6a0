# Stage of scripts/windows-deps.sh: libzip from Debian's source, static, with zlib linked in and nothing else (no
# bzip2, lzma or crypto, no tools, tests or manuals).
sources=(libzip)
host_packages=()

build_stage() {
  local src
  src=$(find_source 'libzip-*')
  cmake -S "$src" -B build-zip "${cross[@]}" "${zlib[@]}" -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build build-zip -j "$jobs" --target install
}
