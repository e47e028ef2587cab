#!/usr/bin/env bash
# Rebuilds the dictd fixture files from their sources with the dictd project's own
# tools (Debian packages dictfmt and dictzip; not needed to build or test):
# mueller7 keeps every character in its index like the Mueller dictionary,
# freedict-eng-rus folds its index and starts each article with the headword and its
# pronunciation, like FreeDict's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rm -f mueller7.index mueller7.dict mueller7.dict.dz freedict-eng-rus.index freedict-eng-rus.dict freedict-eng-rus.dict.dz
dictfmt -c5 --utf8 --allchars --columns 0 --without-time -s "Mueller fixture" -u "test" mueller7 < mueller7.source
dictfmt -c5 --utf8 --columns 0 --without-time --without-headword -s "FreeDict fixture" -u "test" freedict-eng-rus < freedict-eng-rus.source
dictzip -n mueller7.dict freedict-eng-rus.dict
