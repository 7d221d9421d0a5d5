// The standard streams as the tool finds them at start.
#pragma once

// Puts the null device under any standard stream (input, output, error) that the process was
// started without, so that no file the tool opens later takes its place and receives the console
// text. Where there is no null device (an empty /dev in a container), an empty pipe stands in:
// input at its end, output going nowhere.
void attach_missing_standard_streams();

// True when both standard input and standard output are an interactive terminal (a console
// window on Windows): only then is there a person to read a message and press Enter.
bool console_is_interactive();
