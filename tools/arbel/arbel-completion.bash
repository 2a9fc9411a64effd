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
  "$1" "$2" "$3" --help 2>/dev/null | head -n 1 | grep -oE -- '(^| |\[|\|)--?[a-z]+(-[a-z]+)*' |
    grep -oE -- '--?[a-z]+(-[a-z]+)*'
  echo --help
}

# The word as the shell reads it: quotation marks removed and backslash escapes undone, also
# where a quotation is still open at the end. Sets REPLY.
_arbel_dequote() {
  local word=$1 out="" state="" c i
  for ((i = 0; i < ${#word}; i++)); do
    c=${word:i:1}
    case $state$c in
      "''" | '""') state="" ;;
      "'" | '"') state=$c ;;
      "'"*) out+=$c ;;
      '"\') # in double quotation marks a backslash escapes only $ ` " \
        case ${word:i+1:1} in
          '$' | '`' | '"' | '\') out+=${word:i+1:1}; ((i++)) ;;
          *) out+=$c ;;
        esac ;;
      '"'*) out+=$c ;;
      '\') out+=${word:i+1:1}; ((i++)) ;;
      *) out+=$c ;;
    esac
  done
  REPLY=$out
}

# The path as one shell word in the quoting style of the word typed: after a single or a double
# quotation mark (closed when close is set), else with each special character escaped. Sets
# REPLY.
_arbel_quote() {
  local path=$1 style=$2 close=$3 out="" c i
  case $style in
    "'")
      out="'${path//\'/\'\\\'\'}"
      [[ -n $close ]] && out+="'" ;;
    '"')
      out='"'
      for ((i = 0; i < ${#path}; i++)); do
        c=${path:i:1}
        case $c in
          '$' | '`' | '"') out+="\\$c" ;;
          '\') # doubled where the next character would make it an escape, and at the end
            case ${path:i+1:1} in
              '$' | '`' | '"' | '\' | '') out+='\\' ;;
              *) out+='\' ;;
            esac ;;
          *) out+=$c ;;
        esac
      done
      [[ -n $close ]] && out+='"' ;;
    *) printf -v out '%q' "$path" ;;
  esac
  REPLY=$out
}

# Completes a key path, one name at a time (the names come from `arbel FILE ls`, escaped as the
# tool reads them). The word may be typed unquoted (backslashes doubled), or in single or double
# quotation marks, which the candidates keep. One key that has sub-keys is completed as a closed
# word ending in a backslash, so that the next TAB goes on below it.
_arbel_paths() {
  local tool=$1 file=$2 word=$3 style="" path
  case $word in \'* | \"*) style=${word:0:1} ;; esac
  _arbel_dequote "$word"
  path=$REPLY
  # The last separator is a run of one or three backslashes; two begin an escape in a name.
  local parent="" prefix=$path i=${#path} run
  while ((i > 0)); do
    if [[ ${path:i-1:1} != \\ ]]; then
      ((i--))
      continue
    fi
    run=0
    while ((i > 0)) && [[ ${path:i-1:1} == \\ ]]; do ((run++, i--)); done
    if ((run % 2 == 1)); then
      parent=${path:0:i+1}
      prefix=${path:i+1}
      break
    fi
  done
  local names=() name
  while IFS= read -r name; do
    [[ ${name,,} == "${prefix,,}"* ]] && names+=("$name")
  done < <("$tool" "$file" ls "${parent:-\\}" 2>/dev/null)
  ((${#names[@]} == 0)) && return
  local candidates=() done=""
  if ((${#names[@]} == 1)); then
    # One key: its name as the file has it, below it when it has sub-keys, else the path is done.
    candidates=("$parent${names[0]}")
    if [[ -n $("$tool" "$file" ls "${candidates[0]}" 2>/dev/null) ]]; then
      candidates[0]+=\\
    else
      done=1
    fi
  else
    # Several: the part typed stays as it was typed, so that what they share is never shorter.
    for name in "${names[@]}"; do candidates+=("$parent$prefix${name:${#prefix}}"); done
  fi
  [[ -z $done ]] && compopt -o nospace 2>/dev/null
  local candidate close=""
  ((${#candidates[@]} == 1)) && close=1
  for candidate in "${candidates[@]}"; do
    _arbel_quote "$candidate" "$style" "$close"
    COMPREPLY+=("$REPLY")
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
