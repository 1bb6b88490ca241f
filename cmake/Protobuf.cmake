# protobuf serves only as the reference that bench_protobuf measures the value
# codec against; nothing else links it.
if(TAVIK_BENCH AND TARGET bench_protobuf)
  find_package(Protobuf REQUIRED)
  protobuf_generate_cpp(TAVIK_BENCH_PROTO_SRCS TAVIK_BENCH_PROTO_HDRS
                        ${CMAKE_SOURCE_DIR}/bench/proto/bench_values.proto)
  target_sources(bench_protobuf PRIVATE ${TAVIK_BENCH_PROTO_SRCS})
  target_include_directories(bench_protobuf PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
  target_include_directories(bench_protobuf SYSTEM PRIVATE ${Protobuf_INCLUDE_DIRS})
  target_link_libraries(bench_protobuf PRIVATE protobuf::libprotobuf)
endif()
