/*
 * Gives an output's image back to the codec library and answers with the fault alone.
 */
#include "convert/codec_output.hpp"

CodecOutput refused(const CodecBinding& codec, CodecOutput output, Fault fault) {
    codec.release_image(output.image);
    return {fault, nullptr, nullptr, 0};
}
