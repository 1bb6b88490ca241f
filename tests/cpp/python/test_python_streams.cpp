// The stream types inside the embedded interpreter: readers and decoders that
// outlive every Python object of their source (run under the sanitizers), the
// standard-output capture and the codec-name check.

#include "python_test_support.h"

#include "P_TavikCaptureIO.h"
#include "P_TavikCodecHelper.h"

#include <string>

namespace test_python_streams {

using namespace PythonTest;

// The three fixtures add no state; they only give each subject its own suite name.
class StreamLifetime : public Fixture {};
class CaptureIO : public Fixture {};
class CodecName : public Fixture {};

TEST_F(StreamLifetime, ReadersOutliveTheirSources) {
  // Each source, its blob and the object handing out the interface are
  // dropped before the read; the bytes must still be there.
  run("import kqtavik as k, gc\n"
      "b = k.ValueBlob(bytes(range(64)))\n"
      "blob_reading = k.StreamBinaryReader(k.StreamReaderBlob(b).stream_raw_reading()).stream_reading()\n"
      "decoder_reading = k.Codec.STREAM_RAW.create_decoder(b).stream_reading()\n"
      "token = k.Codec.STREAM_TOKEN_BINARY.create_encoder()\n"
      "token.write_uint32s(list(range(8)), 8)\n"
      "token_reading = k.Codec.STREAM_TOKEN_BINARY.create_decoder(token.end_encoding()).stream_reading()\n"
      "del b, token\n"
      "gc.collect()\n"
      "k.ValueBlob(bytes(64 * [255]))\n");
  // The snippet ends by making 64 bytes of 255, the size of the dropped source. If a reader
  // pointed into freed memory, that block could show up here in place of 0 to 63.
  EXPECT_EQ(str(eval("blob_reading.read_uint8s(64).to_tuple() == tuple(range(64))").get()), "True");
  // The first eight bytes, 0 to 7, read as a little-endian number: 0x0706050403020100 is
  // 506097522914230528.
  EXPECT_EQ(str(eval("decoder_reading.read_uint64()").get()), "506097522914230528");
  // Here the encoded blob never had a name of its own, and the encoder that made it was deleted as
  // well.
  EXPECT_EQ(str(eval("token_reading.read_uint32s(8).to_tuple()").get()), "(0, 1, 2, 3, 4, 5, 6, 7)");
  run("del blob_reading, decoder_reading, token_reading\n");
}

TEST_F(CaptureIO, CollectsBothStreamsUntilItEnds) {
  {
    // The inner block bounds the life of the capture: leaving it has to put the streams back,
    // which is checked on sys.stdout after the brace.
    auto capture = P_TavikCaptureIO::make();
    ASSERT_TRUE(capture);
    // Output and error text go to one buffer, so they come back interleaved in the order written.
    run("import sys\nprint('out')\nsys.stderr.write('err\\n')\nprint('again')\n");
    Ref text(capture->buffer());
    EXPECT_EQ(str(text.get()), "out\nerr\nagain\n");
  }
  run("import sys, io\nassert not isinstance(sys.stdout, io.StringIO)\n");
}

TEST_F(CaptureIO, RedirectsNothingWhenTheBufferCannotBeMade) {
  // With StringIO replaced by None, calling it fails, so no buffer can be made. The originals are
  // kept in __main__ to be put back later.
  run("import io, sys\n_saved_stdout = sys.stdout\n_saved_stringio = io.StringIO\nio.StringIO = None\n");
  auto capture = P_TavikCaptureIO::make();
  EXPECT_FALSE(capture);
  // Failing to capture must leave no pending exception, or the next Python call would trip over
  // it.
  EXPECT_FALSE(PyErr_Occurred());
  run("io.StringIO = _saved_stringio\nassert sys.stdout is _saved_stdout\n");
  // Second way to fail: the buffer can be made again, but there is no sys.stdout to redirect.
  run("del sys.stdout\n");
  capture = P_TavikCaptureIO::make();
  EXPECT_FALSE(capture);
  EXPECT_FALSE(PyErr_Occurred());
  // Put back by hand, since later tests may share this interpreter.
  run("sys.stdout = _saved_stdout\n");
}

TEST_F(CodecName, AcceptsTheTwoSelfDescribingCodecs) {
  // A null name stands for no choice and selects the default.
  EXPECT_EQ(P_TavikCodecHelper::checkCodecName(nullptr), "StreamBinary");
  EXPECT_EQ(P_TavikCodecHelper::checkCodecName("StreamBinary"), "StreamBinary");
  EXPECT_EQ(P_TavikCodecHelper::checkCodecName("StreamTokenBinary"), "StreamTokenBinary");
  // Among the refused names, StreamRaw is a codec the module does offer, and streambinary differs
  // from an accepted name only in case, so the comparison is exact.
  for (const char *name : {"StreamRaw", "streambinary", ""}) {
    EXPECT_FALSE(P_TavikCodecHelper::checkCodecName(name));
    const auto raised = takeError();
    EXPECT_EQ(raised.type, "ValueError");
    EXPECT_EQ(raised.message,
              std::string("codec_name must be 'StreamTokenBinary' or 'StreamBinary', got '") + name + "'.");
  }
}

} // namespace test_python_streams
