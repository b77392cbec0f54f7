#pragma once
// How a customer and its room reach the counter where the customer pays. Counters live in
// checkout/, above the store floor, so the floor knows them only through this.
namespace sf {

class Customer;

class CustomerQueue {
 public:
  // What designers put behind a reference to a queue, for load errors.
  static constexpr const char* kTypeName = "CashCounter";

  virtual ~CustomerQueue() = default;
  // The customer has taken all it wants and joins the queue.
  virtual void AddCustomer(Customer* c) = 0;
};

}  // namespace sf
