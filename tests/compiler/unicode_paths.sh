#!/usr/bin/env bash
# Folder, script and entry names no code page holds (Cyrillic, Japanese,
# Greek, an emoji), in a UTF-8 script without a mark: the package holds its
# texts as UTF-8 (version 2) and the listing shows every name as written.
#   unicode_paths.sh MKSETUP_EXE WORK_FOLDER [RUNNER...]
set -euo pipefail
exe=$1
work=$2
shift 2
rm -rf "$work"
project="$work/Проект"
mkdir -p "$project/data/ゲーム/Ελληνικά"
printf 'test' >"$project/data/ゲーム/テスト.txt"
printf 'save' >"$project/data/ゲーム/Ελληνικά/save 🎮.dat"
printf 'name "Игра Tarn"\r\ninstalldir "C:\\Игры\\Tarn"\r\nfile "data\\ゲーム\\"\r\n' >"$project/сборка.tss"
"$@" "$exe" -q --package-only -o "$project/out.pkg" "$project/сборка.tss"
listing=$("$@" "$exe" --inspect "$project/out.pkg")
echo "$listing"
for want in 'Version: 2' '"テスト.txt" Group: 1' '"Ελληνικά\save 🎮.dat" Group: 1' 'SetupName: Игра Tarn' \
            'InstallDir: C:\Игры\Tarn'; do
  printf '%s' "$listing" | grep -qF -- "$want" || { echo "listing lacks: $want" >&2; exit 1; }
done
