# bash completion for tallyra-cli: commands, their options, the values of
# --speed and --checksum, port names from "tallyra-cli ports", and files
# for decode, burn and verify.

_tallyra_cli_options() {
  case "$1" in
    read) echo "--z --dates --month --short --port --speed --checksum --out --force --quiet --no-raw --help" ;;
    decode) echo "--checksum --out --force --quiet --no-raw --help" ;;
    detect) echo "--port --ecr --save --help" ;;
    simulate) echo "--link --report --checksum --speed --answer --pace --answer-delay --help" ;;
    demo) echo "--out --no-raw --help" ;;
    burn) echo "--device --help" ;;
    verify) echo "--help" ;;
    ports) echo "--help" ;;
  esac
}

# The ports of this machine as "tallyra-cli ports" lists them: each
# device path and its COM name.
_tallyra_cli_ports() {
  "${1:-tallyra-cli}" ports 2>/dev/null | sed -e 's/ (\(COM[0-9]*\))$/\n\1/'
}

_tallyra_cli() {
  local cur prev command i
  COMPREPLY=()
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--speed=9" reaches us as "--speed" "=" "9" (or "--speed" "=").
  if [[ $cur == "=" ]]; then
    cur=""
  elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  command=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case "${COMP_WORDS[i]}" in
      -*|=) ;;
      *) command=${COMP_WORDS[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "read decode detect ports burn verify simulate demo --help --version" -- "$cur"))
    return 0
  fi

  case "$prev" in
    --speed)
      COMPREPLY=($(compgen -W "1200 2400 4800 9600 14400 19200 28800 38400" -- "$cur"))
      return 0 ;;
    --checksum)
      COMPREPLY=($(compgen -W "2 4" -- "$cur"))
      return 0 ;;
    --port)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$(_tallyra_cli_ports "${COMP_WORDS[0]}")" -- "$cur"))
      return 0 ;;
    --out)
      COMPREPLY=($(compgen -d -- "$cur"))
      return 0 ;;
    --report|--link)
      COMPREPLY=($(compgen -f -- "$cur"))
      return 0 ;;
    --device)
      COMPREPLY=($(compgen -W "/dev/sr0 stdio:" -- "$cur"))
      return 0 ;;
    --z|--dates|--month|--ecr|--answer|--answer-delay)
      return 0 ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_tallyra_cli_options "$command")" -- "$cur"))
    return 0
  fi
  case "$command" in
    burn|verify)
      # Files (verify: folders and images too), as many as are given.
      local IFS=$'\n'
      COMPREPLY=($(compgen -f -- "$cur"))
      compopt -o filenames 2>/dev/null ;;
    decode)
      # The file comes right after the command.
      if [[ ${COMP_WORDS[COMP_CWORD - 1]} == "$command" ]]; then
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
      fi ;;
  esac
  return 0
}
complete -F _tallyra_cli tallyra-cli
