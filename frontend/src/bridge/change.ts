// A change the user makes, as a TanStack Query mutation: `apply` shows it
// at once, the call goes to the backend in the same turn (a mutation's own
// function would run a tick later, after the click's handler), and the
// mutation awaits its outcome. A failure is not rolled back by the page:
// it goes to the console with its reason, and `onFailure` may read the
// backend's state again.
import { useCallback, useEffect, useRef } from "react";
import { useMutation } from "@tanstack/react-query";
import { logFailure } from "./bridge";

export interface Change<V> {
  what: string; // for the console: "Storing the view"
  apply?: (value: V) => void;
  send: (value: V) => Promise<unknown>;
  onFailure?: () => void;
}

// The function returned stays the same for the element's life.
export function useChange<V>(change: Change<V>): (value: V) => void {
  const latest = useRef(change);
  useEffect(() => {
    latest.current = change;
  });
  const { mutate } = useMutation({
    mutationFn: (sent: Promise<unknown>) => sent,
    onError: (error) => {
      logFailure(latest.current.what)(error);
      latest.current.onFailure?.();
    },
  });
  return useCallback(
    (value: V) => {
      latest.current.apply?.(value);
      mutate(latest.current.send(value));
    },
    [mutate],
  );
}
