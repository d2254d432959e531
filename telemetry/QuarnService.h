#pragma once
// Service launchers: start the local telemetry service program and say where it publishes
// its port. The standard kind runs one service per client process from an argument list; the
// legacy kind shares one service per user folder. A started service outlives its client.

#include <functional>
#include <string>
#include <vector>

namespace Torvex {

class QuarnClient;
class QuarnConfiguration;

class QuarnService {
public:
  explicit QuarnService(QuarnClient* owner);
  virtual ~QuarnService();
  QuarnService(QuarnService const&) = delete;
  QuarnService& operator=(QuarnService const&) = delete;

  virtual std::wstring GetPortNumFilePath();
  virtual std::wstring GetServiceCommand();
  virtual bool Start();
  virtual bool getServiceCommandArguments(std::vector<std::wstring>& arguments);

  // The launcher for a new client; the caller owns it.
  static QuarnService* Create(QuarnClient* owner);

protected:
  std::string getHelpInfo();
  std::wstring prepareCommand(std::vector<std::wstring> const& arguments);
  // A capture (`output`) keeps the first 64 KiB of what both streams print.
  bool runCommand(std::vector<std::wstring> const& arguments, unsigned limitSeconds, std::string* output,
                  std::function<bool()> const& check);

  QuarnClient* m_pOwner = nullptr;
  QuarnConfiguration const* m_pConfiguration = nullptr;
};

class LegacySharedQuarnService : public QuarnService {
public:
  explicit LegacySharedQuarnService(QuarnClient* owner);
  std::wstring GetPortNumFilePath() override;
  std::wstring GetServiceCommand() override;
  bool Start() override;
};

}  // namespace Torvex
