// Every text the tool prints, in one place. Failure messages take the file name or argument
// as typed or derived.
#pragma once

namespace text {

inline constexpr char banner[] =
    "Korvane Sound Manager v1.01 - game sound converter by the Korvane developers\n\n";
inline constexpr char usage[] = "Use: %s [mode] [sound file]\n";
inline constexpr char usage_modes[] =
    "Mode can be:\n"
    "  -c - compress uncompressed PCM wave file\n"
    "  -d - decompress encoded sound file into PCM wave file\n"
    "\n"
    "Tip: To process sound files in group, defined by mask, use FOR\n"
    "command in command line as shown in the following example:\n"
    "\tfor %%i in (*.adx) do %s -d %%i\n";
inline constexpr char exit_prompt[] = "Press Enter to exit...";

inline constexpr char illegal_parameter[] = "Error: Illegal parameter %s\n";
inline constexpr char name_too_long[] = "Error: File name %s is too long\n";
inline constexpr char cannot_read[] = "Error: File %s cannot be opened for reading\n";
inline constexpr char cannot_write[] = "Error: File %s cannot be opened for writing\n";
inline constexpr char library_not_loaded[] = "Error: File 'mss32.dll' cannot be loaded!\n";
inline constexpr char function_not_found[] =
    "Error: Function was not found in library 'mss32.dll'!\n";

inline constexpr char corrupted_or_empty[] = "Error: File %s is corrupted or empty\n";
inline constexpr char invalid_wave[] = "Error: File %s is an invalid wave file\n";
inline constexpr char already_compressed[] = "Error: File %s is already compressed\n";
inline constexpr char too_large[] = "Error: File %s is too large\n";
inline constexpr char out_of_memory[] = "Error: Not enough memory for file %s\n";
inline constexpr char read_failed[] = "Error: Read failed for file %s\n";
inline constexpr char write_failed[] = "Error: Error writing file %s! Disk full?\n";
inline constexpr char compression_failed[] = "Error: Compression failed!\n";
inline constexpr char decompression_failed[] = "Error: Decompression failed!\n";
inline constexpr char is_wave_file[] = "Error: File %s is a WAVE file, not headerless ADPCM\n";
inline constexpr char is_ogg_file[] = "Error: File %s is an Ogg file, not headerless ADPCM\n";
inline constexpr char is_flac_file[] = "Error: File %s is a FLAC file, not headerless ADPCM\n";
inline constexpr char is_mp3_file[] = "Error: File %s is an MP3 file, not headerless ADPCM\n";
inline constexpr char is_aiff_file[] = "Error: File %s is an AIFF file, not headerless ADPCM\n";
inline constexpr char is_mp4_file[] = "Error: File %s is an MP4 file, not headerless ADPCM\n";

inline constexpr char compressing[] = "Compressing file %s...\n"
                                      "Format\t\t: PCM (%u)\n"
                                      "Sample rate\t: %u\n"
                                      "Channels\t: %u\n";
inline constexpr char compressed[] = "\nFile was successfully compressed to %s!\n";
inline constexpr char decompressing[] = "Decompressing file %s...\n"
                                        "Format\t\t: IMA ADPCM (%u)\n"
                                        "Sample rate\t: %u\n"
                                        "Channels\t: %u\n"
                                        "ADPCM block size: 0x%02X\n";
inline constexpr char decompressed[] = "\nFile was successfully decompressed to %s!\n";

} // namespace text
