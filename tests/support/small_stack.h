// Runs a function on a thread with a stack of a given size, as a desktop's
// main thread or a library's worker might have: a recursion that would
// overflow it crashes the test instead of passing by luck on an 8 MB stack.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace tavi::testing {

inline void runOnStack(std::size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (pthread_attr_setstacksize(&attr, bytes) != 0) throw std::runtime_error("stack size");
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  if (pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)) != 0) {
    pthread_attr_destroy(&attr);
    throw std::runtime_error("thread");
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tavi::testing
