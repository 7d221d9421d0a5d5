// Every text the tool prints but the faults' messages (fault.hpp), in one place.
#pragma once

namespace text {

inline constexpr char banner[] =
    "Korvane Sound Manager v1.01 - game sound converter by the Korvane developers\n\n";
// The %s takes the program name that main derives from argv[0].
inline constexpr char usage[] = "Use: %s [mode] [sound file]\n";
// The %s takes the program name again; each %% prints as a single %, so the example shows %i, the
// FOR loop's variable.
inline constexpr char usage_modes[] =
    "Mode can be:\n"
    "  -c - compress uncompressed PCM wave file\n"
    "  -d - decompress encoded sound file into PCM wave file\n"
    "\n"
    "Tip: To process sound files in group, defined by mask, use FOR\n"
    "command in command line as shown in the following example:\n"
    "\tfor %%i in (*.adx) do %s -d %%i\n";
// No newline: the cursor stays after the prompt while it waits for Enter.
inline constexpr char exit_prompt[] = "Press Enter to exit...";

inline constexpr char illegal_parameter[] = "Error: Illegal parameter %s\n";

// Takes the format tag, the sample rate and the channel count as unsigned values, in that order.
inline constexpr char compressing[] = "Compressing file %s...\n"
                                      "Format\t\t: PCM (%u)\n"
                                      "Sample rate\t: %u\n"
                                      "Channels\t: %u\n";
inline constexpr char compressed[] = "\nFile was successfully compressed to %s!\n";
// The block size prints as at least two hex digits, so 36 shows as 0x24.
inline constexpr char decompressing[] = "Decompressing file %s...\n"
                                        "Format\t\t: IMA ADPCM (%u)\n"
                                        "Sample rate\t: %u\n"
                                        "Channels\t: %u\n"
                                        "ADPCM block size: 0x%02X\n";
// The leading blank line sets the success line apart from the details printed above it.
inline constexpr char decompressed[] = "\nFile was successfully decompressed to %s!\n";

} // namespace text
