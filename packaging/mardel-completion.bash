# Bash completion for mardel: its commands, each command's options, and the values an option or an
# argument takes where the help lists them ("--format TEXT:{table,json,csv,csl-json}"). All of it is
# read from the help of the very mardel being completed (`mardel --help`, `mardel COMMAND --help`),
# so that it follows the options of the version installed. `make install` puts this file in
# PREFIX/share/bash-completion/completions/mardel, where bash-completion finds it.

# _mardel_read_help PROGRAM [COMMAND]: from PROGRAM [COMMAND] --help, sets _mardel_commands (the
# commands), _mardel_options (the options' names), _mardel_types (an option's name -> the type of
# the value it takes; flags have none) and _mardel_arguments (the values listed for an argument).
_mardel_read_help() {
  local line section= name type
  local -a names
  local option_line='^  (-[^ ]+)( ([A-Z][A-Z0-9_]*(:[^ ]*)?)( |$))?'
  local argument_line='^  [a-z][^ ]* ([A-Z][^ ]*)'
  local command_line='^  ([a-z][^ ]*)( |$)'
  local values='\{([^}]*)\}'
  _mardel_commands=() _mardel_options=() _mardel_arguments=() _mardel_types=()
  while IFS= read -r line; do
    if [[ $line =~ ^[A-Z][A-Za-z\ ]*:$ ]]; then
      section=${line%:}
    elif [[ $line =~ $option_line ]]; then
      type=${BASH_REMATCH[3]}
      IFS=, read -r -a names <<<"${BASH_REMATCH[1]}"
      for name in "${names[@]}"; do
        _mardel_options+=("$name")
        [[ -n $type ]] && _mardel_types[$name]=$type
      done
    elif [[ $section == Positionals && $line =~ $argument_line ]]; then
      [[ ${BASH_REMATCH[1]} =~ $values ]] && IFS=, read -r -a _mardel_arguments <<<"${BASH_REMATCH[1]}"
    elif [[ $section == Subcommands && $line =~ $command_line ]]; then
      _mardel_commands+=("${BASH_REMATCH[1]}")
    fi
  done < <("$@" --help 2>/dev/null)
}

# The completion function: bash gives it the command as typed ($1); the line is in COMP_WORDS.
_mardel() {
  local program=$1 cur=${COMP_WORDS[COMP_CWORD]} option= prefix= command= i word
  local -a _mardel_commands _mardel_options _mardel_arguments
  local -A _mardel_types
  [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
  COMPREPLY=()

  # The option whose value is being typed: "--format js", "--format=js" (readline cuts at "=",
  # which then is a word of its own) or, where "=" does not cut, "--format=js" as one word.
  if [[ $cur == = ]]; then
    option=${COMP_WORDS[COMP_CWORD-1]} cur=
  elif ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD-1]} == = ]]; then
    option=${COMP_WORDS[COMP_CWORD-2]}
  elif [[ $cur == --*=* ]]; then
    option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}
  elif ((COMP_CWORD >= 1)); then
    option=${COMP_WORDS[COMP_CWORD-1]}
  fi

  # The command: the first word that is no option (mardel's own options take no value).
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word != -* && $word != = ]]; then
      command=$word
      break
    fi
  done
  if [[ -z $command ]]; then
    _mardel_read_help "$program"
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "${_mardel_options[*]}" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "${_mardel_commands[*]}" -- "$cur")
    fi
    return 0
  fi

  _mardel_read_help "$program" "$command"
  if [[ $option == -* && -n ${_mardel_types[$option]+set} ]]; then
    # A value: one of those listed, else nothing here (readline then completes a file name).
    local values='\{([^}]*)\}'
    if [[ ${_mardel_types[$option]} =~ $values ]]; then
      mapfile -t COMPREPLY < <(IFS=, compgen -W "${BASH_REMATCH[1]}" -P "$prefix" -- "$cur")
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${_mardel_options[*]}" -- "$cur")
    return 0
  fi
  # An argument's listed values, until an argument has been given.
  for ((i++; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ $word == = ]]; then
      ((i++))
    elif [[ $word == -* ]]; then
      [[ -n ${_mardel_types[$word]+set} && ${COMP_WORDS[i+1]} != = ]] && ((i++))
    else
      return 0
    fi
  done
  mapfile -t COMPREPLY < <(compgen -W "${_mardel_arguments[*]}" -- "$cur")
  return 0
}

complete -o bashdefault -o default -F _mardel mardel
