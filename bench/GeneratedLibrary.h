// A generated packet library for the benchmarks that load one: the text of a
// definitions file in the shape of a register's library, with as many packet
// definitions as a benchmark asks for.
#pragma once

#include <string>

namespace bench {

// A definitions file in the shape of a register's library: the report switch,
// a flow per flow keyword, five frames and `definitions` packet definitions of
// eight fields each, with comments and tail comments along the way.
inline std::string GenerateLibrary(int definitions) {
  std::string text = "; generated packet library\nCreateCommunicationReport\n{\n1\n}\n";
  const char* keywords[] = {"OPEN",   "SWITCHMODE",   "CLOSEWRITING",   "CLOSEREADING",   "ACK",
                            "NAK",    "WRITEPACKET",  "READPACKET",     "E_OPEN",         "E_SWITCHMODE",
                            "E_CLOSEWRITING", "E_CLOSEREADING", "E_ACK", "E_NAK", "E_WRITEPACKET",
                            "E_READPACKET", "E_WRITEERRORPACKET"};
  int n = 0;
  for (const char* keyword : keywords) {
    text += "Flow" + std::to_string(n++) + ";" + keyword + ";\n{\n";
    text += "1;PC->;<ENQ>;0;;0;3;500;;0;\n2;PC<-;PACKET;R;<ETX>|<ETB>;4;3;100;;4;\n2;PC<-;<NAK>;0;;0;0;0;1;8;\n}\n";
  }
  const char* types[] = {"S", "W", "R", "B", "E"};
  for (const char* type : types) {
    text += std::string("Frame") + type + ";Frame " + type + ";" + type + ";\n{\n";
    text +=
        "1;Const;String;1;<STX>;0;\n2;Counter;Integer;2;;22;\n3;PacketID;String;1;;16;\n4;Data;String;0;;16;\n"
        "5;Const;String;1;<ETX>|<ETB>;16;\n6;Checksum;String;4;;32;   * ECR\n}\n";
  }
  for (int i = 0; i < definitions; ++i) {
    const char* type = types[i % 5];
    text += "P" + std::to_string(i) + ";Packet " + std::to_string(i) + ";" + type + ";Frame" + type + ";\n{\n";
    text +=
        "  1;Code;Integer;6;0;;80;\n  2;Name;String;20;Article;<#$3b>;256;\n  3;Price;Currency;8;12.50;;2;\n"
        "  4;Quantity;Currency;8;1.5;;4;   * thousandths\n  5;Group;Integer;2;255;;128;\n  6;Tax;Char;1;A;;0;\n"
        "  7;Flag;Bool;1;1;;0;\n  8;Barcode;String;13;;<CR>;512;\n}\n";
  }
  return text;
}

}  // namespace bench
