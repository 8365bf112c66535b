#pragma once

// The line protocol between the sound call and its player process, over a socket pair of
// packets (one line a packet, so a file descriptor passed with a line stays with it).
//
// player -> call: "ready" once the audio device is open, or "no-device" (and it ends).
// call -> player: "play <format> <async|sync>" with the open file, answered "playing" or
//                 "refused <why>" (why: "format", the decoder cannot read the file; "output",
//                 the device would not play it), and for sync, "ended" when the sound has
//                 ended; "stop".
// The player ends when the call's end of the socket closes.

#include <string>

// The player's end of the socket, as the player finds it.
constexpr int kPlayerChannelFd = 3;

// Sends one line, with fd passed along unless it is -1, without waiting. False if the peer is
// gone or has not read what it was sent.
bool SendLine(int socket, const std::string& line, int fd = -1);

// Receives one line, and the file descriptor passed with it into *fd (-1 if none; the caller
// owns it). False at the end or an error.
bool ReceiveLine(int socket, std::string* line, int* fd);
