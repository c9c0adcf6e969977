-- wrk script: fetch-bricks of one room; set ROOM, and GZIP=1 to accept gzip.
local room = os.getenv("ROOM")
local headers = {}
if os.getenv("GZIP") == "1" then
  headers["Accept-Encoding"] = "gzip"
end

function request()
  return wrk.format("GET", "/fetch-bricks?room=" .. room .. "&userid=0123456789abcdef", headers)
end

function done(summary, latency, requests)
  io.write(string.format("requests %d, errors %d, p50 %.2f ms, p99 %.2f ms, %.1f MB read\n",
    summary.requests, summary.errors.status + summary.errors.connect + summary.errors.read +
    summary.errors.timeout, latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    summary.bytes / 1e6))
end
