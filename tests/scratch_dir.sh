# shellcheck shell=bash
# Shell side of the tests' scratch folder (sourced; bash). A script makes
# its folder with scratch_dir_new, which records the exact path mktemp -d
# returned; scratch_dir_remove clears only a recorded folder, entry by
# entry and deepest first, never following a symbolic link (a link is
# unlinked) nor leaving the folder's device. Any other path (empty, "/",
# relative, or not recorded) is refused with a message on stderr.

scratch_dir_made=()

# scratch_dir_new [PREFIX]: sets scratch_dir to a fresh folder.
scratch_dir_new() {
  scratch_dir=$(mktemp -d "${TMPDIR:-/tmp}/${1:-scratch}.XXXXXX") || return 1
  scratch_dir_made+=("$scratch_dir")
}

# scratch_dir_adopt DIR: records a folder this script made in an earlier
# run (its path read back from the script's own state).
scratch_dir_adopt() {
  scratch_dir_made+=("$1")
}

# scratch_dir_remove DIR: removes a recorded folder and what it holds.
scratch_dir_remove() {
  local dir=$1 made found=
  case $dir in
    "" | / | [!/]*)
      echo "scratch folder: not removing '$dir': empty, root or relative" >&2
      return 1
      ;;
  esac
  for made in "${scratch_dir_made[@]}"; do
    [ "$made" = "$dir" ] && found=1
  done
  if [ -z "$found" ]; then
    echo "scratch folder: not removing '$dir': not a folder made here" >&2
    return 1
  fi
  if [ -L "$dir" ] || [ ! -d "$dir" ]; then
    [ -e "$dir" ] || [ -L "$dir" ] || return 0
    echo "scratch folder: not removing '$dir': not a folder" >&2
    return 1
  fi
  # find -P (the default) never follows links; -xdev stays on the device.
  find "$dir" -xdev -mindepth 1 ! -type d -exec rm -f -- {} +
  find "$dir" -xdev -depth -type d -exec rmdir -- {} +
}
