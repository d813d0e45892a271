# shellcheck shell=bash
# What ./play says about itself, and how it hands its options to the game it
# built. Sourced by ./play.

# The script's own words, then the game's options when it has been built.
# PROGRAM is where ./play puts the game.
ringshot_play_help() {
  local program="$1"
  cat <<'EOF'
Usage: ./play [OPTION]...   build the game, then run it in your data folder
       ./play web           build the browser version and serve it on this machine
       ./play package       build the Debian package, to install with apt
       ./play server        the shared board: PostgreSQL, the browser version and
                            ringshot-server at http://127.0.0.1:8641/

./play first installs what is missing (Debian 12, through apt-get, with sudo
when you are not root), then builds into build/. Without an option it starts
the game; with options it runs "ringshot --home OPTION...", so that --stats,
--replay FILE and --verify FILE... work on the games you played, kept in your
data folder $XDG_DATA_HOME/ringshot (by default ~/.local/share/ringshot). A
FILE or FOLDER is taken from the folder you are in when it is there, else
from the data folder.
EOF
  echo
  echo "The game ./play builds is"
  echo "    $program"
  echo "Run it by hand from there, or add its folder to your PATH."
  echo
  if [ -x "$program" ]; then
    echo "The game's own words (ringshot --help):"
    echo
    "$program" --help
  else
    echo "Its options are listed here once ./play has built it (ringshot --help)."
  fi
}

# Sets the variable named VAR to NAME, or to FROM/NAME when NAME is relative
# and names something in the folder FROM.
ringshot_play_path() {
  local var="$1" from="$2" name="$3"
  if [ -n "$name" ] && [[ "$name" != /* ]] && { [ -e "$from/$name" ] || [ -L "$from/$name" ]; }; then
    name="$from/$name"
  fi
  printf -v "$var" '%s' "$name"
}

# Runs PROGRAM --home with the options after it, started from the folder
# FROM. --home makes the game work in the data folder, so every word that
# names a file or folder in FROM (a plain word, an option's =VALUE, anything
# after --) is passed as its full path.
ringshot_play_run() {
  local program="$1" from="$2" word path ended=0
  shift 2
  local args=()
  for word in "$@"; do
    if [ "$ended" -eq 0 ] && [ "$word" = -- ]; then
      ended=1
    elif [ "$ended" -eq 0 ] && [[ "$word" == --*=* ]]; then
      ringshot_play_path path "$from" "${word#*=}"
      word="${word%%=*}=$path"
    elif [ "$ended" -eq 1 ] || [[ "$word" != -* ]]; then
      ringshot_play_path word "$from" "$word"
    fi
    args+=("$word")
  done
  cd "$from" || return
  exec "$program" --home "${args[@]}"
}
