#pragma once

// What examples/sample-log.txt gives, for the command line's tests and the window's alike.

namespace test {

// Its echo lines, in UTF-8.
inline constexpr const char* kSampleEcho = "미나>>Rose 1,200\n"
                                           "하나>>Rose 30\n"
                                           "미나>>Gold Star 15\n"
                                           "하나>>Gold Star 2\n"
                                           "준호>>Rose 5\n"
                                           "준호>>Rose -5\n"
                                           "MINA_K>>Potion x1A\n"
                                           "mina_k>>potion 6\n";

// Its report. 미나 is B9CC B3AA and 하나 C7CF B3AA in code page 949.
inline constexpr const char* kSampleReport = "NICK,Rose,Gold Star,Potion,SUM,\r\n"
                                             "\xB9\xCC\xB3\xAA,1200,15,0,1215,\r\n"
                                             "\xC7\xCF\xB3\xAA,30,2,0,32,\r\n"
                                             "MINA_K,0,0,32,32,\r\n";

} // namespace test
