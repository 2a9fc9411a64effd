# bash completion for arbel: the FILE, the commands, each command's options, the types after
# --as, and the key paths of the named file, one level at a time (the sub-keys come from
# `arbel FILE ls`). The commands, options and types are read from the tool's own help, so they
# are always those of the installed tool. Installed as
# share/bash-completion/completions/arbel; to try it without installing: source this file.

# The words of one part of `arbel --help`: the first word of each line after its heading.
_arbel_help_words() {
  "$1" --help 2>/dev/null | awk -v heading="$2" '
    $0 == heading { inside = 1; next }
    inside && $0 == "" { exit }
    inside && /^  [^ ]/ { print $1 }'
}

# The options a command's synopsis names, and --help.
_arbel_options() {
  "$1" "$2" "$3" --help 2>/dev/null | head -n 1 | grep -oE -- '(^| |\[|\|)--?[a-z]+' |
    grep -oE -- '--?[a-z]+'
  echo --help
}

# Completes a key path. The word may be typed unquoted (backslashes doubled), or after a single
# or a double quotation mark, which the candidates keep.
_arbel_paths() {
  local tool=$1 file=$2 word=$3 quote="" path
  case $word in
    \'*) quote="'"; path=${word:1} ;;
    \"*) quote='"'; path=${word:1} ;;
    *) path=${word//\\\\/\\} ;;
  esac
  local parent="" prefix=$path
  if [[ $path == *\\* ]]; then
    parent=${path%\\*}\\
    prefix=${path##*\\}
  fi
  local names=() name
  while IFS= read -r name; do
    [[ ${name,,} == "${prefix,,}"* ]] && names+=("$parent$name")
  done < <("$tool" "$file" ls "${parent:-\\}" 2>/dev/null)
  ((${#names[@]} == 0)) && return
  # One key: go on below it when it has sub-keys, else the path is done.
  local done=""
  if ((${#names[@]} == 1)); then
    if [[ -n $("$tool" "$file" ls "${names[0]}" 2>/dev/null) ]]; then
      names[0]+=\\
    else
      done=1
    fi
  fi
  [[ -z $done ]] && compopt -o nospace 2>/dev/null
  local candidate
  for candidate in "${names[@]}"; do
    if [[ -n $quote ]]; then
      COMPREPLY+=("$quote$candidate${done:+$quote}")
    else
      printf -v candidate '%q' "$candidate"
      COMPREPLY+=("$candidate")
    fi
  done
}

_arbel() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local tool=${COMP_WORDS[0]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    else
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
    return
  fi
  local file=${COMP_WORDS[1]}
  if ((COMP_CWORD == 2)); then
    mapfile -t COMPREPLY < <(compgen -W "$(_arbel_help_words "$tool" 'Commands:')" -- "$cur")
    return
  fi
  local command=${COMP_WORDS[2]}
  if [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD - 2]}; fi
  case $prev in
    --as)
      mapfile -t COMPREPLY < <(compgen -W "$(_arbel_help_words "$tool" 'Types (--as TYPE):')" \
        -- "$cur")
      return ;;
    --default | --slot) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_arbel_options "$tool" "$file" "$command")" -- "$cur")
    return
  fi
  # The first argument after the command is its PATH; the others are values.
  local i arguments=0
  for ((i = 3; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --as | --default | --slot) # the option's value, after a blank or an "="
        [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++))
        ((i++)) ;;
      -*) ;;
      *) ((arguments++)) ;;
    esac
  done
  ((arguments == 0)) && _arbel_paths "$tool" "$file" "$cur"
}

complete -F _arbel arbel
