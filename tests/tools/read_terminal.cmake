# `tvxtool read` in a pseudo-terminal (a private tmux server).
tvx_script_test(read_terminal_test
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/read_terminal_test.py TIMEOUT 240)
