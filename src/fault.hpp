// Everything that can stop one conversion, and the message the user reads for each: a leaf every
// layer may include. The conversion functions and the codec binding return a fault instead of
// ending the run; a front end shows its message (the tool also ends with its exit status),
// naming the input or the output file as the fault concerns.
#pragma once

#include <string>

enum class Fault {
    none,
    library_not_loaded, // the codec library is missing or cannot be loaded
    function_not_found, // the codec library lacks an entry point
    name_too_long,      // the input name, or an output name derived from it, is too long
    cannot_read,        // the input cannot be opened as a file that can be measured
    cannot_write,       // the output cannot be created or may not be replaced
    corrupted_or_empty, // shorter than a header, or no whole frame of samples
    invalid_wave,       // not RIFF WAVE with its format chunk first, no data chunk, no channels
    already_compressed, // anything but integer PCM
    too_large,          // more than a RIFF file or the codec's 32-bit sizes can describe
    out_of_memory,      // the sound or the codec's image does not fit in memory
    read_failed,        // the input's bytes could not all be read
    write_failed,       // the output could not be written completely or put in place
    compression_failed,
    decompression_failed,
    // Decoding refused: the input begins with the signature of a known container, so it is not
    // headerless ADPCM.
    is_wave_file,
    is_ogg_file,
    is_flac_file,
    is_mp3_file,
    is_aiff_file,
    is_mp4_file,
};

// The message for `fault`, with its newline; `name` (the input, or the output for cannot_write
// and write_failed) takes the place of the text's one "%s", and messages that name no file leave
// it out. Empty for Fault::none.
std::string fault_message(Fault fault, const char* name);
