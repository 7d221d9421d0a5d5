// Every text the tool prints, in one place. Failure messages take the file name or argument
// as typed or derived.
#pragma once

namespace text {

inline constexpr char kBanner[] =
    "Korvane Sound Manager v1.01 - game sound converter by the Korvane developers\n\n";
inline constexpr char kUsage[] = "Use: %s [mode] [sound file]\n";
inline constexpr char kUsageModes[] =
    "Mode can be:\n"
    "  -c - compress uncompressed PCM wave file\n"
    "  -d - decompress encoded sound file into PCM wave file\n"
    "\n"
    "Tip: To process sound files in group, defined by mask, use FOR\n"
    "command in command line as shown in the following example:\n"
    "\tfor %%i in (*.adx) do %s -d %%i\n";
inline constexpr char kExitPrompt[] = "Press Enter to exit...";

inline constexpr char kIllegalParameter[] = "Error: Illegal parameter %s\n";
inline constexpr char kNameTooLong[] = "Error: File name %s is too long\n";
inline constexpr char kCannotRead[] = "Error: File %s cannot be opened for reading\n";
inline constexpr char kCannotWrite[] = "Error: File %s cannot be opened for writing\n";
inline constexpr char kLibraryNotLoaded[] = "Error: File 'mss32.dll' cannot be loaded!\n";
inline constexpr char kFunctionNotFound[] =
    "Error: Function was not found in library 'mss32.dll'!\n";

inline constexpr char kCorruptedOrEmpty[] = "Error: File %s is corrupted or empty\n";
inline constexpr char kInvalidWave[] = "Error: File %s is an invalid wave file\n";
inline constexpr char kAlreadyCompressed[] = "Error: File %s is already compressed\n";
inline constexpr char kTooLarge[] = "Error: File %s is too large\n";
inline constexpr char kOutOfMemory[] = "Error: Not enough memory for file %s\n";
inline constexpr char kReadFailed[] = "Error: Read failed for file %s\n";
inline constexpr char kWriteFailed[] = "Error: Error writing file %s! Disk full?\n";
inline constexpr char kCompressionFailed[] = "Error: Compression failed!\n";
inline constexpr char kDecompressionFailed[] = "Error: Decompression failed!\n";

inline constexpr char kCompressing[] = "Compressing file %s...\n"
                                       "Format\t\t: PCM (%u)\n"
                                       "Sample rate\t: %u\n"
                                       "Channels\t: %u\n";
inline constexpr char kCompressed[] = "\nFile was successfully compressed to %s!\n";
inline constexpr char kDecompressing[] = "Decompressing file %s...\n"
                                         "Format\t\t: IMA ADPCM (%u)\n"
                                         "Sample rate\t: %u\n"
                                         "Channels\t: %u\n"
                                         "ADPCM block size: 0x%02X\n";
inline constexpr char kDecompressed[] = "\nFile was successfully decompressed to %s!\n";

} // namespace text
