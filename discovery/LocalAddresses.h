#pragma once

#include <string>
#include <vector>

// This computer's own IPv4 addresses in dotted decimal, in the system's interface order: only
// interfaces that are up, addresses whose first octet is 127 skipped, each text once. An address
// on the loopback interface other than 127.x (10.77.0.1 on lo, say) counts. Empty on failure.
std::vector<std::string> localIPv4Addresses();

// The addresses a sweep probes: for each local address (invalid ones skipped), every host 1 to
// 254 of its /24 network except the local address itself, in order. Two local addresses in one
// network put its addresses in twice.
std::vector<std::string> sweepCandidates(const std::vector<std::string>& localAddresses);
