#pragma once
// Protocol numbers. A connection's or listener's protocol picks its transport and codec; a built-in class's
// number is the protocol its messages travel on (except "TCP", whose class number differs from kTcp).

namespace meridan::messaging::protocol {

inline constexpr int kTcpClass = 0;  // number of class "TCP"; also accepted by connect()
inline constexpr int kIcmp = 1;
inline constexpr int kTcp = 6;  // plain byte stream: every unit read is one message
inline constexpr int kUdp = 17;
inline constexpr int kFtp = 21;
inline constexpr int kSmtp = 25;
inline constexpr int kDns = 53;
inline constexpr int kHttp = 80;
inline constexpr int kTp = 100;  // length-framed transport
inline constexpr int kPop = 110;
inline constexpr int kOdbc = 1021;
inline constexpr int kOracle = 1025;
inline constexpr int kSqlds = 1053;
inline constexpr int kMt = 2010;                  // texts each ended by one NUL byte
inline constexpr int kFiop = 10000;               // "FIXED" in definition files
inline constexpr int kDg = 30000;                 // control and file transfer between two contexts, in frames
inline constexpr int kDgWithoutContent = -30000;  // DG sending FILE values without content ("STORE")
inline constexpr int kDbClass = 30001;            // number of class "DB"

}  // namespace meridan::messaging::protocol
