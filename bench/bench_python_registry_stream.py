"""A registry written into a caller's stream, side by side with its encode plus a write of the bytes, in one run.

For each codec's writer over a blob sink (StreamBinary, StreamTokenBinary, StreamRaw) and each registry:
  - 300 structures, each with a stored default of 3,000 doubles in a vector<double> (many small defaults);
  - 300 structures, each with a stored default vec<double, 3000>;
  - one structure whose stored default is a vector<double> of 10^6 numbers (one large default);
  - one structure whose stored default is a vector<double> of 2^24 numbers (128 MiB of them) beside 300 with
    defaults of 3,000 (an encoding far larger than the pieces it reaches the stream in, as it is made),
the registry's write(stream_writing) against encode(stream_codec_instancing=codec) followed by a write of its bytes
into a blob sink of the same kind (write_uint8s of a StreamRawWriter). Goal: within 1.3x. The bytes of both are
checked equal first.

Best of BENCH_TRIALS (default 5) rounds, the two sides run in turn in each round.
Usage: PYTHONPATH=build/python python3 bench/bench_python_registry_stream.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
from benchtools import best  # noqa: E402

import kqtavik as k  # noqa: E402

TRIALS = int(os.environ.get("BENCH_TRIALS", "5"))
NS = k.NameSpace(k.ValueUUId("8d3f1a62-5c4e-4b97-a0d8-1e6f2c9b7a45"), "BenchStream")
WRITERS = [("StreamBinary", k.StreamBinaryWriter), ("StreamTokenBinary", k.StreamTokenBinaryWriter),
           ("StreamRaw", k.StreamRawWriter)]


def registry(count, size, field_type, large=0):
    r = k.Definitions()
    numbers = [j * 0.5 for j in range(size)]
    for i in range(count):
        d = k.TypeStructureDescriptor("S%d" % i)
        d.add_field("points", k.Value.create(field_type(size), numbers))
        r.create_structure(NS, d)
    if large:
        d = k.TypeStructureDescriptor("Large")
        d.add_field("points", k.Value.create(k.TypeVector(k.Type.DOUBLE), [j * 0.25 for j in range(large)]))
        r.create_structure(NS, d)
    return r.const()


REGISTRIES = [
    ("300 x vector<double> of 3,000", lambda: registry(300, 3000, lambda n: k.TypeVector(k.Type.DOUBLE))),
    ("300 x vec<double, 3000>", lambda: registry(300, 3000, lambda n: k.TypeVec(k.Type.DOUBLE, n))),
    ("1 x vector<double> of 10^6", lambda: registry(1, 10**6, lambda n: k.TypeVector(k.Type.DOUBLE))),
    ("2^24 + 300 x 3,000 vector<double>",
     lambda: registry(300, 3000, lambda n: k.TypeVector(k.Type.DOUBLE), large=2**24)),
]


def main():
    print("%-34s %-18s %10s %16s %7s" % ("registry", "codec", "write ms", "encode+bytes ms", "ratio"))
    worst = 0.0
    for name, make in REGISTRIES:
        reg = make()
        for codec_name, writer in WRITERS:
            codec = k.Codec.query(codec_name)

            def written():
                sink = k.StreamWriterBlob()
                reg.write(writer(sink.stream_raw_writing()).stream_writing())
                return sink.blob()

            def encoded():
                raw = reg.encode(stream_codec_instancing=codec).encoded()
                sink = k.StreamWriterBlob()
                k.StreamRawWriter(sink.stream_raw_writing()).write_uint8s(raw, len(raw))
                return sink.blob()

            if written() != encoded():
                print("bench_python_registry_stream: write and encode differ for %s, %s" % (name, codec_name),
                      file=sys.stderr)
                return 1
            ours, reference = best([written, encoded], TRIALS)
            worst = max(worst, ours / reference)
            print("%-34s %-18s %10.2f %16.2f %7.2f" % (name, codec_name, ours * 1e3, reference * 1e3,
                                                         ours / reference), flush=True)
    print("worst ratio %.2f (goal: within 1.3x)" % worst)
    return 0


if __name__ == "__main__":
    sys.exit(main())
